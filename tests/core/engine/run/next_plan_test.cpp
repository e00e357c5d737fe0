/*
 * Table-driven check of nextStaging, which picks from a coming manifest the files to fetch ahead
 * of time. Each row pairs its own next file list and byte bound with one shared current manifest.
 * The staged paths must match in order, then the manifest's other fields and each staged entry are
 * compared with their source.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/engine/run/next_plan.h"

namespace runegate {
namespace {

std::string hashOf(char c) { return std::string(64, c); }

// The compressed size is half the size, rounded down, so the rows can tell which one the bound
// counts. With sizes 60, 50, 40 and a bound of 100, x and z fill it exactly and y is passed over;
// the halves 30, 25, 20 would all fit.
FileEntry file(const std::string& path, char hash, std::int64_t size) { return {path, size, hashOf(hash), size / 2}; }

std::vector<std::string> pathsOf(const Manifest& m) {
    std::vector<std::string> paths;
    for (const FileEntry& f : m.Files) paths.push_back(f.Path);
    return paths;
}

// What a pre-download stages: what the folder lacks, within the bound, never what a run
// would refuse to touch.
TEST(NextPlanTest, StagesWhatTheFolderLacksWithinTheBound) {
    Manifest current;
    // The content '9' is here under "moved" only, so staging "elsewhere" shows that a file counts
    // as present by its path, not by its hash alone.
    current.Files = {file("a", 'a', 10), file("b", 'b', 10), file("moved", '9', 10)};
    const struct {
        const char* name;
        std::vector<FileEntry> next;
        std::int64_t bound;
        std::vector<std::string> staged;
    } cases[] = {
        {"unchanged files stay", {file("a", 'a', 10), file("b", 'b', 10)}, 1000, {}},
        {"changed and new", {file("a", 'a', 10), file("b", 'c', 20), file("n", 'd', 5)}, 1000, {"b", "n"}},
        {"same content at another path", {file("elsewhere", '9', 10)}, 1000, {"elsewhere"}},
        {"bound reached: a smaller one further on fits", {file("x", '1', 60), file("y", '2', 50), file("z", '3', 40)},
         100, {"x", "z"}},
        {"bound of 0 stages nothing", {file("x", '1', 1)}, 0, {}},
        {"empty files cost nothing", {file("e", 'e', 0)}, 0, {"e"}},
        {"a path given twice once", {file("d", 'd', 1), file("d", 'f', 2)}, 1000, {"d"}},
        {"paths a run won't touch", {file("../up", '5', 1), file("/abs", '5', 1), file("Runegate.ini", '5', 1),
                                     file("Runegate.next/x", '5', 1)}, 1000, {}},
        {"hashes that are not SHA-256 hex", {{"h1", 1, "ABC", 1}, {"h2", 1, std::string(64, 'G'), 1}}, 1000, {}},
        {"negative sizes", {file("neg", '6', -5)}, 1000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manifest next;
        next.Files = c.next;
        // Filled in so that a field dropped from the result, or Next carried into it, shows up
        // below.
        next.Store = "gear1 min=16384 avg=65536 max=262144 threshold=1048576";
        next.Bundles = {hashOf('1')};
        next.Mirrors = {"https://m/"};
        next.Next = "https://after/";
        Manifest staging = nextStaging(current, next, c.bound);
        EXPECT_EQ(pathsOf(staging), c.staged);
        // The next folder's own way of serving its files, and nothing a run would act on.
        EXPECT_EQ(staging.Store, next.Store);
        EXPECT_EQ(staging.Bundles, next.Bundles);
        EXPECT_EQ(staging.Mirrors, next.Mirrors);
        EXPECT_TRUE(staging.Next.empty());
        EXPECT_FALSE(staging.Updater);
        for (const FileEntry& f : staging.Files) {
            // Finds the first entry with that path, so for "d" given twice the staged one must be
            // the first, with size 1 and hash 'd'.
            auto it = std::find_if(c.next.begin(), c.next.end(), [&](const FileEntry& n) { return n.Path == f.Path; });
            ASSERT_NE(it, c.next.end());
            EXPECT_EQ(f, *it);
        }
    }
}

}  // namespace
}  // namespace runegate
