/*
 * Decompresses gzip data through openGunzip and compares the text, or expects an error for damaged
 * data. The source hands out pieces of a chosen size, so headers, data and trailers get split
 * between reads.
 */
#include <gtest/gtest.h>

#include "core/platform/gunzip.h"
#include "support/gzip.h"
#include "support/scripted_reader.h"

namespace runegate {
namespace {

using testing::gzipBytes;
using testing::ScriptedReader;

// Returns the whole text or the first error; what was decoded before an error is dropped. A read
// of 0 bytes marks the end.
Result<std::string> gunzip(const std::string& compressed, std::size_t piece = SIZE_MAX) {
    // Declared before reader, which draws from it, and so destroyed after it.
    ScriptedReader source(compressed, piece);
    auto reader = openGunzip(source);
    if (!reader) return fail(reader.error());
    std::string out;
    char buf[1000];
    for (;;) {
        auto n = (*reader)->read(buf);
        if (!n) return fail(n.error());
        if (*n == 0) return out;
        out.append(buf, *n);
    }
}

TEST(GunzipTest, DecodesMembersInAnyPieces) {
    std::string text(100000, 'x');
    for (std::size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
    std::string two = gzipBytes("first part, ") + gzipBytes("second part");
    for (std::size_t piece : {std::size_t{1}, std::size_t{13}, SIZE_MAX}) {
        SCOPED_TRACE(piece);
        // value_or turns a failed decode into a plain mismatch.
        EXPECT_EQ(gunzip(gzipBytes(text), piece).value_or("?"), text);
        EXPECT_EQ(gunzip(two, piece).value_or("?"), "first part, second part");
        EXPECT_EQ(gunzip(gzipBytes(""), piece).value_or("?"), "");
    }
}

TEST(GunzipTest, RejectsBrokenStreams) {
    std::string good = gzipBytes("some content to protect");
    std::string badCrc = good;
    badCrc[badCrc.size() - 8] ^= 0x55;  // the CRC-32 of the trailer
    std::string badLength = good;
    // The trailer's last four bytes hold the length, low byte first, so this changes its highest
    // byte.
    badLength[badLength.size() - 1] ^= 0x01;

    struct Row {
        const char* name;
        std::string data;
    };
    // Ten bytes are just the fixed gzip header. In the last row the first member is whole, yet the
    // bytes after it fail the stream.
    const std::vector<Row> rows = {
        {"empty", ""},
        {"not gzip", "plain text, long enough to hold a header"},
        {"header only", good.substr(0, 10)},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"wrong CRC", badCrc},
        {"wrong length", badLength},
        {"garbage after a member", good + "garbage!!!!!!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto out = gunzip(row.data);
        ASSERT_FALSE(out);
        // rfind from position 0 can only match at the start, which makes this a prefix test.
        EXPECT_EQ(out.error().text().rfind("gzip: ", 0), 0u) << out.error().text();
    }
}

}  // namespace
}  // namespace runegate
