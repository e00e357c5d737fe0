#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/paths/paths.h"

using runegate::CleanRel;

namespace {

struct CleanRelCase {
    std::string input;
    std::optional<std::string> want;  // nothing: rejected
};

TEST(CleanRelTest, AcceptsOnlyCanonicalPaths) {
    const std::vector<CleanRelCase> cases = {
        {"system/l2.exe", "system/l2.exe"},
        {"system\\l2.exe", "system/l2.exe"},
        {"Maps/22_22.unr", "Maps/22_22.unr"},
        {"a b/c d.txt", "a b/c d.txt"},
        {"a/ /b", "a/ /b"},
        {"a/..b", "a/..b"},
        {"a/...", "a/..."},
        {"file", "file"},
        {"\xC3\xA4/\xE2\x82\xAC.txt", "\xC3\xA4/\xE2\x82\xAC.txt"},  // non-ASCII bytes are ordinary
        {"a\\b\\c", "a/b/c"},
        // Nothing remains.
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"/", std::nullopt},
        {"\\", std::nullopt},
        // Not canonical, although the cleaned form would be valid.
        {"./a", std::nullopt},
        {"a/.", std::nullopt},
        {"a//b", std::nullopt},
        {"a\\\\b", std::nullopt},
        {"a/./b", std::nullopt},
        {"a/b/", std::nullopt},
        {"/a", std::nullopt},
        {"\\a", std::nullopt},
        {"../a", std::nullopt},
        {"a/../b", std::nullopt},
        {"..\\a", std::nullopt},
        {"a/b/..", std::nullopt},
        // Begin with "..".
        {"..a", std::nullopt},
        {"...", std::nullopt},
        {"..a/b", std::nullopt},
        // Contain ":".
        {"C:/x", std::nullopt},
        {"a:b", std::nullopt},
        {"a/b:", std::nullopt},
        {"C:\\x", std::nullopt},
        // Hold a control character: a NUL would cut the path short at the system.
        {std::string("notes.txt\0", 10), std::nullopt},
        {std::string("a\0b/c", 5), std::nullopt},
        {"a\x01" "b", std::nullopt},
        {"dir/a\tb", std::nullopt},
        {"a\nb", std::nullopt},
        {"a\x1f", std::nullopt},
        {"a\x7f", "a\x7f"},  // DEL is no control character of this rule
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input \"" + c.input + "\"");
        EXPECT_EQ(CleanRel(c.input), c.want);
    }
}

}  // namespace
