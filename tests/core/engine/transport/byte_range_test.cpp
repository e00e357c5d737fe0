/*
 * Checks the Range header text built for a span of bytes, and that a Content-Range answer is
 * accepted only if it states exactly that span and a total that fits.
 */
#include "core/engine/transport/byte_range.h"

#include <gtest/gtest.h>

#include <optional>

namespace runegate {
namespace {

TEST(ByteRangeTest, OnlyTheRangeAskedForMatches) {
    const ByteRange asked{100, 199};
    // Both ends are inclusive, so 100-199 is 100 bytes.
    EXPECT_EQ(rangeHeaderValue(asked), "bytes=100-199");
    struct Case {
        const char* text;
        std::optional<std::int64_t> size;  // the object's, when known
        bool matches;
    };
    // The last byte has index 199, so a total of 200 is the smallest that fits and 199 fails. An
    // unknown total (*) fails even when the size is known. Spellings with equal numbers, such as
    // 0100 or +5000, fail too.
    const Case cases[] = {
        {"bytes 100-199/5000", std::nullopt, true}, {"bytes 100-199/200", std::nullopt, true},
        {"bytes 100-199/5000", 5000, true},         {"bytes 100-199/5000", 4999, false},
        {"bytes 100-199/*", std::nullopt, false},   {"bytes 100-199/*", 5000, false},
        {"bytes 100-199/199", std::nullopt, false}, {"bytes 100-198/5000", std::nullopt, false},
        {"bytes 101-199/5000", std::nullopt, false}, {"bytes 100-1990/5000", std::nullopt, false},
        {"bytes 0100-199/5000", std::nullopt, false}, {"bytes  100-199/5000", std::nullopt, false},
        {"bytes 100-199", std::nullopt, false},     {"100-199/5000", std::nullopt, false},
        {"items 100-199/5000", std::nullopt, false}, {"bytes 100-199/5000 ", std::nullopt, false},
        {"bytes 100-199/-5", std::nullopt, false},  {"", std::nullopt, false},
        {"bytes 100-199/+5000", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(contentRangeMatches(c.text, asked, c.size), c.matches);
    }
}

}  // namespace
}  // namespace runegate
