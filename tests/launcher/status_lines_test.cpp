// Where a status too long for its line is cut, measured here in bytes (the window measures
// pixels): at a blank, the rest going on beneath ahead of the line's own text.

#include "cmd/Runegate/window/status_lines.h"

#include <gtest/gtest.h>

namespace runegate {
namespace {

TEST(StatusLinesTest, TheRestGoesBeneathAheadOfTheDetail) {
    struct Row {
        const char* name;
        std::string status, detail;
        std::size_t width;  // bytes that fit on the status line
        std::string first, second;
    };
    const std::string inUse =
        "Update failed: system/Interface.u: a game file is in use - close Lineage II and press Full Check";
    const std::vector<Row> rows = {
        {"fits", "Your game is up to date.", "", 40, "Your game is up to date.", ""},
        {"fits, with a line of its own beneath", "Cannot reach the update server.", "No server has that name.", 40,
         "Cannot reach the update server.", "No server has that name."},
        {"cut at the last blank that fits", inUse, "", 60, "Update failed: system/Interface.u: a game file is in use -",
         "close Lineage II and press Full Check"},
        {"the rest, then the line's own", inUse, "Runegate.log has more.", 60,
         "Update failed: system/Interface.u: a game file is in use -",
         "close Lineage II and press Full Check Runegate.log has more."},
        {"a first word too long is cut between characters", "abcdefghij rest", "", 4, "abcd", "efghij rest"},
        {"never inside a character", "\xC3\xA9\xC3\xA9\xC3\xA9 x", "", 5, "\xC3\xA9\xC3\xA9", "\xC3\xA9 x"},
        {"nothing fits", "abc", "d", 0, "", "abc d"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto fits = [&](std::string_view text) { return text.size() <= row.width; };
        StatusLines lines = statusLines(row.status, row.detail, fits);
        EXPECT_EQ(lines.first, row.first);
        EXPECT_EQ(lines.second, row.second);
    }
}

}  // namespace
}  // namespace runegate
