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

// What may follow the last member: another member, or zeros to the end (tape-style padding,
// which gzip, pigz, busybox and Python take); anything else is refused as such.
TEST(GunzipTest, WhatFollowsTheLastMember) {
    const std::string member = gzipBytes("the content");
    const std::string zeros(100000, '\0');  // more than one read of the input buffer
    struct Row {
        const char* name;
        std::string after;
        const char* want;   // the content, or nullptr: refused
        const char* error;  // when refused: the whole error text
    };
    const char* afterEnd = "gzip: data after the end of the gzip stream";
    const std::vector<Row> rows = {
        {"nothing", "", "the content", nullptr},
        {"one zero", std::string(1, '\0'), "the content", nullptr},
        {"many zeros", zeros, "the content", nullptr},
        {"a second member", gzipBytes(", more"), "the content, more", nullptr},
        {"a second member, then zeros", gzipBytes(", more") + zeros, "the content, more", nullptr},
        {"zeros then a byte", zeros + "x", nullptr, afterEnd},
        {"zeros then a member", std::string(8, '\0') + gzipBytes("late"), nullptr, afterEnd},
        {"garbage", "garbage!!!!!!", nullptr, afterEnd},
        {"one byte of garbage", "x", nullptr, afterEnd},
        {"a second member cut after its first byte", "\x1f", nullptr, "gzip: unexpected end of data"},
        {"a second member cut after its magic", "\x1f\x8b", nullptr, "gzip: unexpected end of data"},
    };
    for (const Row& row : rows) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{13}, SIZE_MAX}) {
            SCOPED_TRACE(std::string(row.name) + ", pieces of " + std::to_string(piece));
            auto out = gunzip(member + row.after, piece);
            if (row.want) {
                ASSERT_TRUE(out) << out.error().text();
                EXPECT_EQ(*out, row.want);
            } else {
                ASSERT_FALSE(out) << *out;
                EXPECT_EQ(out.error().text(), row.error);
            }
        }
    }
}

}  // namespace
}  // namespace runegate
