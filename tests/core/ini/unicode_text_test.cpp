#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ini/unicode_text.h"

using runegate::toLowerSimple;
using runegate::trimSpace;

namespace {

struct TextCase {
    std::string input;
    std::string want;
};

TEST(IniTextTest, TrimsUnicodeWhiteSpaceAtBothEnds) {
    const std::vector<TextCase> cases = {
        {"  a b  ", "a b"},
        {"\t\n\v\f\r a \r", "a"},
        {"   ", ""},
        {"", ""},
        {"\xC2\x85" "a" "\xC2\xA0", "a"},                          // U+0085, U+00A0
        {"\xE1\x9A\x80" "a" "\xE2\x80\x80", "a"},                  // U+1680, U+2000
        {"\xE2\x80\x8A" "a" "\xE2\x80\xA8", "a"},                  // U+200A, U+2028
        {"\xE2\x80\xA9" "a" "\xE2\x80\xAF", "a"},                  // U+2029, U+202F
        {"\xE2\x81\x9F" "a" "\xE3\x80\x80", "a"},                  // U+205F, U+3000
        {"a \xC2\xA0 b", "a \xC2\xA0 b"},                          // inside stays
        // Not white space: zero-width space, byte order mark, U+1FFF next to the range.
        {"\xE2\x80\x8B" "a" "\xE2\x80\x8B", "\xE2\x80\x8B" "a" "\xE2\x80\x8B"},
        {"\xEF\xBB\xBF" "a", "\xEF\xBB\xBF" "a"},
        {"\xE1\xBF\xBF" "a", "\xE1\xBF\xBF" "a"},
        // Invalid UTF-8 is never white space, even where it resembles it.
        {"\xA0" "a" "\xA0", "\xA0" "a" "\xA0"},                    // bare continuation bytes
        {"\xC0\xA0" "a" "\xC0\xA0", "\xC0\xA0" "a" "\xC0\xA0"},    // overlong space
        {"\xE3\x80" "a" "\xE3\x80", "\xE3\x80" "a" "\xE3\x80"},    // truncated U+3000
        {"\xC2", "\xC2"},
        // A valid space right after invalid bytes is still trimmed.
        {"\x80\xC2\xA0", "\x80"},
        {"\xE2\xC2\xA0 ", "\xE2"},
        {"\xC2\xA0\xFF", "\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input \"" + c.input + "\"");
        EXPECT_EQ(trimSpace(c.input), c.want);
    }
}

TEST(IniTextTest, LowerCasesBySimpleMapping) {
    const std::vector<TextCase> cases = {
        {"UpdateURL", "updateurl"},
        {"already lower 123", "already lower 123"},
        {"@AZ[`az{", "@az[`az{"},                                          // ASCII letter bounds
        {"\xC3\x84\xC3\x96\xC3\x9C", "\xC3\xA4\xC3\xB6\xC3\xBC"},          // ÄÖÜ
        {"\xC3\x80\xC3\x9E\xC3\x97\xC3\x9F", "\xC3\xA0\xC3\xBE\xC3\x97\xC3\x9F"},  // ÀÞ, × and ß stay
        {"\xC4\x80\xC4\x82\xC4\x81", "\xC4\x81\xC4\x83\xC4\x81"},          // Āă pairs; ā stays
        {"\xC5\xB8", "\xC3\xBF"},                                          // Ÿ to ÿ across blocks
        {"\xC7\x84\xC7\x85", "\xC7\x86\xC7\x86"},                          // Ǆ, ǅ to ǆ
        {"\xC4\xB0\xC4\xB1", "i\xC4\xB1"},                                 // İ to i; ı stays
        {"\xCE\x91\xCE\xA3\xCE\xA9\xCE\x86", "\xCE\xB1\xCF\x83\xCF\x89\xCE\xAC"},  // ΑΣΩΆ
        {"\xD0\x80\xD0\x8F\xD0\x90\xD0\xAF", "\xD1\x90\xD1\x9F\xD0\xB0\xD1\x8F"},  // ЀЏАЯ
        {"\xD1\xA2", "\xD1\xA3"},                                          // Ѣ
        {"\xD4\xB1\xD5\x96", "\xD5\xA1\xD6\x86"},                          // Armenian Ա, Ֆ
        {"\xE1\xB8\x80\xE1\xBA\x9E", "\xE1\xB8\x81\xC3\x9F"},              // Ḁ, ẞ to ß
        {"\xE1\xBC\x88\xE1\xBE\x88", "\xE1\xBC\x80\xE1\xBE\x80"},          // Ἀ, ᾈ
        {"\xEF\xBC\xA1\xEF\xBC\xBA", "\xEF\xBD\x81\xEF\xBD\x9A"},          // fullwidth Ａ, Ｚ
        {"\xE2\x84\xAA\xE2\x84\xA6\xE2\x84\xAB", "k\xCF\x89\xC3\xA5"},    // Kelvin, Ohm, Angstrom
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                          // four bytes: Deseret
        {"\xE2\x82\xAC\xEF\xBF\xBD", "\xE2\x82\xAC\xEF\xBF\xBD"},          // €, U+FFFD stay
        // Each invalid byte becomes U+FFFD; the valid text around it is still lowered.
        {"A\xFF" "B", "a\xEF\xBF\xBD" "b"},
        {"\xC3", "\xEF\xBF\xBD"},
        {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},          // surrogate
        {"\xC1\x81", "\xEF\xBF\xBD\xEF\xBF\xBD"},                          // overlong "A"
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input \"" + c.input + "\"");
        EXPECT_EQ(toLowerSimple(c.input), c.want);
    }
}

}  // namespace
