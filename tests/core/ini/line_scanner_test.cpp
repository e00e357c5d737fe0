/*
 * Runs LineScanner over a ScriptedReader, which hands out the input in pieces of a set size, and
 * compares the lines with a table. A call to next() has three outcomes: an error, an empty
 * optional at the end of the input, or a line without its line end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ini/line_scanner.h"
#include "support/scripted_reader.h"

using runegate::LineScanner;
using runegate::testing::ScriptedReader;

namespace {

struct ScanCase {
    std::string input;
    std::vector<std::string> lines;
};

// Line ends must be found wherever the reads happen to split the data.
TEST(IniLineScannerTest, SplitsLinesAcrossAnyReadSize) {
    const std::vector<ScanCase> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"\n", {""}},
        {"\n\r\n\n", {"", "", ""}},
        {"a\r\r\n", {"a\r"}},
        {"a\rb", {"a\rb"}},
        {"a\n\r", {"a", "\r"}},  // only a "\r" before "\n" belongs to the line end
        {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
        {std::string(65535, 'x') + "\n" + std::string(4464, 'x'), {std::string(65535, 'x'), std::string(4464, 'x')}},
    };
    // With pieces of one byte the "\r" and "\n" of a line end arrive in separate reads; SIZE_MAX
    // sets no limit.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4096}, SIZE_MAX}) {
        for (const auto& c : cases) {
            SCOPED_TRACE("piece " + std::to_string(piece) + ", input of " + std::to_string(c.input.size()) +
                         " bytes: \"" + c.input.substr(0, 16) + "\"");
            ScriptedReader in(c.input, piece);
            LineScanner scanner(in);
            std::vector<std::string> lines;
            for (;;) {
                auto line = scanner.next();
                ASSERT_TRUE(line.has_value()) << line.error().text();
                // The end is an empty optional, not an empty line: "\n" gives one "" first and
                // then the end.
                if (!*line) break;
                lines.emplace_back(**line);
            }
            EXPECT_EQ(lines, c.lines);
        }
    }
}

TEST(IniLineScannerTest, StopsForGoodAfterAnError) {
    // The table above accepts a line of 65535 bytes; 70000 is past the limit.
    ScriptedReader in("ok\n" + std::string(70000, 'x') + "\nlater\n", 1000);
    LineScanner scanner(in);
    auto first = scanner.next();
    ASSERT_TRUE(first.has_value() && first->has_value());
    EXPECT_EQ(**first, "ok");
    // The second call must fail as well instead of going on with "later".
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        auto next = scanner.next();
        ASSERT_FALSE(next.has_value());
        EXPECT_NE(next.error().text().find("too long"), std::string::npos);
    }
}

}  // namespace
