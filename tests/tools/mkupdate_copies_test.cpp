#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "child_process.h"
#include "core/platform/fs.h"
#include "core/store/pack_index.h"
#include "core/store/store_description.h"
#include "core/store/store_hash.h"
#include "support/noise.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/update_fixture.h"
#include "update_check.h"

namespace runegate {
namespace {

using namespace testing;

constexpr std::size_t MiB = 1 << 20;

// A small file (bundled), two mid-sized ones and a big one (a pack).
void makeGame(const std::string& game, int seed) {
    writeFile(joinPath(game, "text/small.ini"), "[a]\nkey=" + std::to_string(seed) + "\n");
    writeFile(joinPath(game, "data/mid1.bin"), noise(120'000, seed));
    writeFile(joinPath(game, "data/mid2.bin"), noise(90'000, 100));
    writeFile(joinPath(game, "maps/big.pak"), noise(2 * MiB, 200) + noise(64'000, seed));
}

// Every copy the manifest names is under copies/ with exactly the bytes its name says.
void expectCopiesNamedByTheirBytes(const std::string& update, const Manifest& m) {
    for (const FileEntry& f : m.Files) {
        if (f.Copy.empty()) continue;
        SCOPED_TRACE(f.Path);
        const std::string copy = readFile(joinPath(update, shardedPath("copies", f.Copy)));
        EXPECT_EQ(sha256Hex(copy), f.Copy);
        EXPECT_EQ(static_cast<std::int64_t>(copy.size()), f.GzSize);
    }
}

const FileEntry& entryOf(const Manifest& m, const std::string& path) {
    static const FileEntry none;
    auto found = std::ranges::find(m.Files, path, &FileEntry::Path);
    return found == m.Files.end() ? none : *found;
}

// Whether two names are one file: hard links of each other.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(fsPath(a), fsPath(b), ec);
}

// Beside the old layout every copy is a second name of files/<path>.gz (and Runegate.exe):
// one file on the disk. A rebuild after a change leaves every older copy with its own bytes
// (never written through the name it shared), and another gzip level gives the same file
// a new copy's name and an index under it.
TEST(MkupdateCopiesTest, CopiesAreLinksOfTheOldLayoutAndRebuildsNeverWriteThroughThem) {
    TempDir root;
    const std::string game = root.file("game"), update = root.file("update"), launcher = root.file("Runegate.exe");
    makeGame(game, 1);
    writeFile(launcher, "MZ the first launcher");
    ASSERT_EQ(runTool({mkupdateBin, "--launcher", launcher, game, update}).exitCode, 0);
    const auto first = readManifest(update);
    ASSERT_TRUE(first) << first.error().text();
    expectCopiesNamedByTheirBytes(update, *first);
    for (const FileEntry& f : first->Files) {
        ASSERT_TRUE(isStoreHash(f.Copy)) << f.Path;
        const std::string copy = joinPath(update, shardedPath("copies", f.Copy));
        EXPECT_EQ(readFile(copy), readFile(joinPath(update, "files/" + f.Path + ".gz"))) << f.Path;
        EXPECT_TRUE(sameFile(copy, joinPath(update, "files/" + f.Path + ".gz"))) << f.Path;
    }
    ASSERT_TRUE(first->Updater);
    const std::string firstLauncher = joinPath(update, shardedPath("copies", first->Updater->Copy));
#ifndef _WIN32
    // Under Wine the library's equivalence check says false for these two, though mkupdate.exe
    // makes them one file (one inode, seen from Linux) as it does the game files' copies.
    EXPECT_TRUE(sameFile(firstLauncher, joinPath(update, "Runegate.exe")));
#endif

    makeGame(game, 2);  // small.ini, mid1.bin and big.pak change
    writeFile(launcher, "MZ the second launcher");
    ToolRun again = runTool({mkupdateBin, "--launcher", launcher, game, update});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.err, "");  // links worked: nothing to warn of
    const auto second = readManifest(update);
    ASSERT_TRUE(second);
    expectCopiesNamedByTheirBytes(update, *second);
    expectCopiesNamedByTheirBytes(update, *first);  // the older copies as they were
    for (std::size_t i = 0; i < first->Files.size(); ++i) {
        const bool changed = first->Files[i].Hash != second->Files[i].Hash;
        EXPECT_EQ(first->Files[i].Copy != second->Files[i].Copy, changed) << first->Files[i].Path;
        EXPECT_EQ(sameFile(joinPath(update, shardedPath("copies", first->Files[i].Copy)),
                           joinPath(update, "files/" + first->Files[i].Path + ".gz")),
                  !changed)
            << first->Files[i].Path;
    }
    EXPECT_FALSE(sameFile(firstLauncher, joinPath(update, "Runegate.exe")));
    EXPECT_EQ(readFile(joinPath(update, shardedPath("copies", first->Updater->Copy))), "MZ the first launcher");
    EXPECT_EQ(readFile(joinPath(update, shardedPath("copies", second->Updater->Copy))), "MZ the second launcher");

    ASSERT_EQ(runTool({mkupdateBin, "--level", "1", game, update}).exitCode, 0);
    const auto third = readManifest(update);
    ASSERT_TRUE(third);
    const FileEntry& big = entryOf(*third, "maps/big.pak");
    EXPECT_EQ(big.Hash, entryOf(*second, "maps/big.pak").Hash);
    EXPECT_NE(big.Copy, entryOf(*second, "maps/big.pak").Copy);
    auto index = decodePackIndex(readFile(joinPath(update, packIndexPath(big.Copy))), big.Size, big.GzSize,
                                 StoreDescription{}.params);
    EXPECT_TRUE(index) << index.error().text();
}

// --drop-old-layout: no files/, the launcher still at the top for launchers that predate
// copies/, every file below the store's threshold in a bundle alone and the big one in
// copies/ alone; runegate-sync installs the game from it. --prune then takes away the files/
// an earlier build left and the copies no manifest names.
TEST(MkupdateCopiesTest, WithoutTheOldLayoutFilesLiveInBundlesAndCopiesAlone) {
    TempDir root, installed;
    const std::string game = root.file("game"), update = root.file("update"), launcher = root.file("Runegate.exe");
    makeGame(game, 1);
    writeFile(launcher, "MZ a launcher");
    ASSERT_EQ(runTool({mkupdateBin, game, update}).exitCode, 0);  // the old layout first
    const auto before = readManifest(update);
    ASSERT_TRUE(before);
    makeGame(game, 2);
    ToolRun dropped = runTool({mkupdateBin, "--drop-old-layout", "--prune", "--launcher", launcher, game, update});
    ASSERT_EQ(dropped.exitCode, 0) << dropped.err;
    const auto m = readManifest(update);
    ASSERT_TRUE(m) << m.error().text();
    EXPECT_EQ(m->Layout, "copies");
    EXPECT_FALSE(std::filesystem::exists(fsPath(joinPath(update, "files"))));
    EXPECT_FALSE(std::filesystem::exists(fsPath(joinPath(update, "copies/building"))));
    EXPECT_EQ(readFile(joinPath(update, "Runegate.exe")), "MZ a launcher");
    std::set<std::string> expected = {"manifest.json", "Runegate.exe", shardedPath("copies", m->Updater->Copy)};
    for (const FileEntry& f : m->Files) {
        SCOPED_TRACE(f.Path);
        const bool big = f.Size >= StoreDescription{}.threshold;
        EXPECT_EQ(f.Bundle < 0, big);
        EXPECT_EQ(f.Copy.empty(), !big);
        if (big) {
            expected.insert(shardedPath("copies", f.Copy));
            expected.insert(packIndexPath(f.Hash));
            expected.insert(packIndexPath(f.Copy));
        }
    }
    ASSERT_EQ(m->Bundles.size(), 1u);  // 200 KiB of members: one bundle
    expected.insert(shardedPath("bundles", m->Bundles[0]));
    const auto left = filesUnder(update);
    EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), expected);  // nothing of the first build
    expectCopiesNamedByTheirBytes(update, *m);

    if (runegateSyncBin.empty()) GTEST_SKIP() << "runegate-sync is not part of this build";
    TestServer server;
    server.fallback(serveFolder(update));
    ToolRun sync = runTool({runegateSyncBin, installed.path(), server.url("/")});
    ASSERT_EQ(sync.exitCode, 0) << sync.out << sync.err;
    for (const FileEntry& f : m->Files) EXPECT_TRUE(hasContent(installed.file(f.Path), f)) << f.Path;
    int bundleRequests = 0;
    for (const auto& r : server.requests()) {
        EXPECT_FALSE(r.path.starts_with("/files/")) << r.target;
        bundleRequests += r.path.starts_with("/bundles/");
    }
    EXPECT_EQ(bundleRequests, 1);  // the three smaller files in one run
}

#ifndef _WIN32
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Where the file system refuses links (copies/ on another one here), every copy is a copy of
// its bytes, right all the same, and the operator is told once what it costs.
TEST(MkupdateCopiesTest, WhereLinksAreRefusedCopiesAreCopiedAndThatIsSaidOnce) {
    TempDir root;
    const std::string game = root.file("game"), update = root.file("update");
    const std::string other = "/dev/shm/runegate-copies-" + std::to_string(::getpid());
    struct stat here{}, there{};
    if (::stat("/dev/shm", &there) != 0 || ::stat(root.path().c_str(), &here) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    struct Removed {
        std::string path;
        ~Removed() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } removed{other};
    ASSERT_TRUE(makeDirs(other));
    ASSERT_TRUE(makeDirs(update));
    std::filesystem::create_directory_symlink(other, fsPath(joinPath(update, "copies")));
    makeGame(game, 1);
    ToolRun run = runTool({mkupdateBin, game, update});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int warnings = 0;
    for (const std::string& line : splitLines(run.err))
        warnings += line.starts_with("mkupdate: warning: copies/ could not be hard links of files/ here (");
    EXPECT_EQ(warnings, 1) << run.err;
    EXPECT_NE(run.err.find("bytes more to store and upload"), std::string::npos) << run.err;
    const auto m = readManifest(update);
    ASSERT_TRUE(m);
    expectCopiesNamedByTheirBytes(update, *m);
    for (const FileEntry& f : m->Files)
        EXPECT_FALSE(sameFile(joinPath(update, shardedPath("copies", f.Copy)), joinPath(update, "files/" + f.Path + ".gz")));
}
#endif

}  // namespace
}  // namespace runegate
