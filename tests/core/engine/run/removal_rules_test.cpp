// What a run may remove of the files that left the game: the listed paths it refuses to look
// at (hostile lists among them), and the verdict on what it finds at the others.

#include <gtest/gtest.h>

#include "core/engine/run/removal_rules.h"

namespace runegate {
namespace {

// Each has the shape of a SHA-256 in lowercase hex, 64 characters; v3 stays out of the version
// lists, for the row whose version nobody listed.
const std::string v1(64, 'a'), v2(64, 'b'), v3(64, 'c');

// Nothing here depends on the platform: backslashes become slashes, and CON or a trailing dot is
// refused on Linux as well. The launcher's own names are refused in other letter case too, as
// runegate.INI shows. The string with a NUL is built with its length, 3, since a plain literal
// would end at "a".
TEST(RemovalRulesTest, RefusesPathsOutsideTheGameAndTheLaunchersOwn) {
    const struct {
        std::string listed;
        std::optional<std::string> rel;  // absent: refused
    } cases[] = {
        {"maps/old.unr", "maps/old.unr"},
        {"system\\old.dll", "system/old.dll"},
        {"readme.txt", "readme.txt"},
        {"../outside.txt", std::nullopt},
        {"maps/../../outside.txt", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\\\server\\share\\x", std::nullopt},
        {"C:/Windows/win.ini", std::nullopt},
        {"maps//old.unr", std::nullopt},
        {"./old.unr", std::nullopt},
        {"", std::nullopt},
        {"maps/", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {"Runegate.exe", std::nullopt},
        {"runegate.INI", std::nullopt},
        {"Runegate.cache", std::nullopt},
        {"Runegate.log", std::nullopt},
        {"Runegate.trust", std::nullopt},
        {"Runegate.lock", std::nullopt},
        {"Runegate.old", std::nullopt},
        {"Runegate.chunks/ab/cd", std::nullopt},
        {"system/l2.exe.rgt-tmp", std::nullopt},
        {"CON", std::nullopt},
        {"maps/nul.txt", std::nullopt},
        {"readme.txt.", std::nullopt},  // Windows would remove readme.txt
        {"readme.txt ", std::nullopt},
        {"maps/a?b", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed);
        const ListedPath got = listedPath(c.listed);
        EXPECT_EQ(got.rel, c.rel);
        // A path comes back either with its cleaned form or with a reason for the refusal, never
        // with both or neither.
        EXPECT_EQ(got.refusal.empty(), c.rel.has_value()) << got.refusal;
    }
}

// The verdict comes from values alone, with no disk involved. Removal needs a regular file whose
// size and time equal the cache entry, a cached hash among the listed versions, and a manifest
// that doesn't name the file.
TEST(RemovalRulesTest, RemovesOnlyAFileAsTheLauncherLastSawIt) {
    const cacheEntry placed{100, 5000, v2};
    const FoundFile file{Found::File, 100, 5000};
    const std::vector<std::string> versions{v1, v2};
    // Refusing rows shift the first row's facts, such as time 5001 for 5000. For the empty hash
    // and the one in capitals, the cached value equals the listed one and is still refused: being
    // equal isn't enough, it must also look like a hash.
    const struct {
        const char* name;
        FoundFile found;
        std::optional<cacheEntry> cached;
        std::vector<std::string> versions;
        bool named;
        bool remove;
        // Part of the expected reason; empty means the verdict gives none, as when the file is
        // already gone.
        std::string why;
    } cases[] = {
        {"placed at a listed version", file, placed, versions, false, true, ""},
        {"the only version listed", file, placed, {v2}, false, true, ""},
        {"nothing there", {Found::Nothing}, placed, versions, false, false, ""},
        {"edited: another time", {Found::File, 100, 5001}, placed, versions, false, false, "changed since"},
        {"edited: another size", {Found::File, 101, 5000}, placed, versions, false, false, "changed since"},
        {"added by the player", file, std::nullopt, versions, false, false, "not put in place or checked"},
        {"a version no manifest named", file, cacheEntry{100, 5000, v3}, versions, false, false, "not a version"},
        {"no versions listed", file, placed, {}, false, false, "not a version"},
        {"an empty version", file, cacheEntry{100, 5000, ""}, {""}, false, false, "not a version"},
        {"a version in capitals", file, cacheEntry{100, 5000, std::string(64, 'A')}, {std::string(64, 'A')}, false,
         false, "not a version"},
        {"named by the manifest too", file, placed, versions, true, false, "names this file too"},
        {"a folder", {Found::Folder}, placed, versions, false, false, "a folder"},
        {"a link", {Found::Link}, placed, versions, false, false, "a link"},
        {"under a linked folder", {Found::UnderLink}, placed, versions, false, false, "a link"},
        {"a FIFO", {Found::Other}, placed, versions, false, false, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null pointer stands for a file the cache doesn't know.
        const RemovalVerdict got = decideRemoval(c.found, c.cached ? &*c.cached : nullptr, c.versions, c.named);
        EXPECT_EQ(got.remove, c.remove);
        // Searching for an empty text succeeds in any string, so the empty reason needs its own
        // exact comparison.
        if (c.why.empty()) EXPECT_EQ(got.why, "");
        else EXPECT_NE(got.why.find(c.why), std::string::npos) << got.why;
    }
}

}  // namespace
}  // namespace runegate
