#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "child_process.h"
#include "core/platform/fs.h"
#include "core/store/store_hash.h"
#include "support/noise.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/update_fixture.h"
#include "update_check.h"

namespace runegate {
namespace {

using namespace testing;

// The counts mkupdate printed: small files, bundles, written, reused.
std::vector<long long> bundleLine(const std::string& out) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(R"(bundles: (\d+) small files in (\d+) bundles, (\d+) written, (\d+) reused)")))
        return {};
    return {std::stoll(m[1]), std::stoll(m[2]), std::stoll(m[3]), std::stoll(m[4])};
}

std::set<std::string> bundleFiles(const std::string& update) {
    std::set<std::string> out;
    for (const std::string& f : filesUnder(update))
        if (f.starts_with("bundles/")) out.insert(f);
    return out;
}

// A game folder of small files, most of them incompressible so that their gzip copies fill
// more than one bundle, and two files at and past the threshold.
void makeGame(const std::string& game) {
    for (int k = 0; k < 170; ++k) writeFile(joinPath(game, "data/n" + std::to_string(k) + ".bin"), noise(30'000, k));
    writeFile(joinPath(game, "text/a.ini"), "[section]\nkey=value\n");
    writeFile(joinPath(game, "text/empty.txt"), "");
    writeFile(joinPath(game, "big/at.bin"), noise(32768, 900));
    writeFile(joinPath(game, "big/past.bin"), noise(40000, 901));
}

// Every file below the threshold lies in a bundle, its member its gzip copy byte for byte, in
// manifest order; bundles are named by their hash and hold 2 to 8 MiB.
TEST(MkupdateBundleTest, SmallFilesGoInBundlesNamedByTheirHash) {
    TempDir root;
    const std::string game = root.file("game"), update = root.file("update");
    makeGame(game);
    ToolRun run = runTool({mkupdateBin, game, update});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto manifest = readManifest(update);
    ASSERT_TRUE(manifest) << manifest.error().text();
    ASSERT_EQ(manifest->Bundles.size(), 2u);
    EXPECT_EQ(bundleLine(run.out), (std::vector<long long>{172, 2, 2, 0})) << run.out;

    std::vector<std::string> bytes;
    for (const std::string& h : manifest->Bundles) {
        ASSERT_TRUE(isStoreHash(h)) << h;
        bytes.push_back(readFile(joinPath(update, shardedPath("bundles", h))));
        EXPECT_EQ(sha256Hex(bytes.back()), h);
    }
    EXPECT_GE(bytes[0].size(), std::size_t{2} << 20);  // past half the target
    EXPECT_LT(bytes[0].size(), (std::size_t{8} << 20) + 40000);  // twice the target and a member at most
    std::vector<std::int64_t> filled(bytes.size(), 0);
    for (const FileEntry& f : manifest->Files) {
        SCOPED_TRACE(f.Path);
        if (f.Size >= 32768) {
            EXPECT_EQ(f.Bundle, -1);
            continue;
        }
        ASSERT_GE(f.Bundle, 0);
        ASSERT_LT(f.Bundle, 2);
        auto b = static_cast<std::size_t>(f.Bundle);
        EXPECT_EQ(f.BundleOffset, filled[b]);  // back to back, in manifest order
        if (b == 1) {
            EXPECT_EQ(filled[0], static_cast<std::int64_t>(bytes[0].size()));
        }
        EXPECT_EQ(bytes[b].substr(f.BundleOffset, f.GzSize), readFile(joinPath(update, "files/" + f.Path + ".gz")));
        filled[b] += f.GzSize;
    }
    EXPECT_EQ(filled[1], static_cast<std::int64_t>(bytes[1].size()));

    // No bundles without the store, or with a threshold of 0.
    for (const char* flag : {"--no-store", "--bundle-threshold"}) {
        std::vector<std::string> argv = {mkupdateBin, flag};
        if (std::string(flag) == "--bundle-threshold") argv.push_back("0");
        const std::string plain = root.file(std::string("plain") + flag);
        argv.insert(argv.end(), {game, plain});
        ToolRun without = runTool(argv);
        ASSERT_EQ(without.exitCode, 0) << without.err;
        EXPECT_TRUE(readManifest(plain)->Bundles.empty());
        EXPECT_TRUE(bundleFiles(plain).empty());
    }
    ToolRun tooBig = runTool({mkupdateBin, "--bundle-threshold", "1048577", game, root.file("x")});
    EXPECT_NE(tooBig.exitCode, 0);
    EXPECT_NE(tooBig.err.find("--bundle-threshold wants a number of bytes from 0 to 1048576"), std::string::npos);
}

// A rebuild writes only the bundles that changed and rewrites a damaged one; --prune removes
// bundles the new manifest doesn't name, through a linked bundles/ as written, and nothing else.
TEST(MkupdateBundleTest, RebuildReusesBundlesAndPruneDropsTheUnnamed) {
    TempDir root;
    const std::string game = root.file("game"), update = root.file("update");
    makeGame(game);
    ASSERT_EQ(runTool({mkupdateBin, game, update}).exitCode, 0);
    const auto first = readManifest(update)->Bundles;

    // The last small file changes: only the last bundle is new. The first is damaged meanwhile.
    writeFile(joinPath(game, "text/empty.txt"), "no longer empty");
    const std::string damaged = joinPath(update, shardedPath("bundles", first[0]));
    std::string bytes = readFile(damaged);
    bytes[1000] ^= 1;
    writeFile(damaged, bytes);
    ToolRun patch = runTool({mkupdateBin, game, update});
    ASSERT_EQ(patch.exitCode, 0) << patch.err;
    EXPECT_EQ(bundleLine(patch.out), (std::vector<long long>{172, 2, 2, 0})) << patch.out;
    const auto second = readManifest(update)->Bundles;
    EXPECT_EQ(second[0], first[0]);
    EXPECT_NE(second[1], first[1]);
    EXPECT_EQ(sha256Hex(readFile(damaged)), first[0]);  // rewritten whole
    ToolRun again = runTool({mkupdateBin, game, update});
    EXPECT_EQ(bundleLine(again.out), (std::vector<long long>{172, 2, 0, 2})) << again.out;

    // The update folder's bundles/ a link to a folder elsewhere, with a leftover temporary file.
    const std::string elsewhere = root.file("elsewhere");
    std::filesystem::rename(fsPath(joinPath(update, "bundles")), fsPath(elsewhere));
    std::filesystem::create_directory_symlink(fsPath(elsewhere), fsPath(joinPath(update, "bundles")));
    writeFile(joinPath(elsewhere, "ab/leftover.tmp"), "x");
    ToolRun pruned = runTool({mkupdateBin, "--prune", game, update});
    ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
    EXPECT_NE(pruned.out.find("pruned 0 pack indexes, 0 objects of the old chunk store, 1 bundles"), std::string::npos) << pruned.out;
    std::set<std::string> named, left;
    const auto final = readManifest(update);
    ASSERT_TRUE(final);
    for (const std::string& h : final->Bundles) named.insert(shardedPath("bundles", h));
    for (const std::string& f : filesUnder(elsewhere)) left.insert("bundles/" + f);
    EXPECT_EQ(left, named);
    // The .gz copies, their names in copies/ (one per different copy) and the manifest stay.
    std::set<std::string> copyNames;
    for (const FileEntry& f : final->Files) copyNames.insert(f.Copy);
    EXPECT_EQ(filesUnder(update).size(), 174u + copyNames.size() + 1);
}

// A file that grows moves no cut between bundles but in its own: a rebuild writes a bundle or
// two, and every other bundle is reused as it was.
TEST(MkupdateBundleTest, AFileThatGrowsRewritesOnlyItsOwnBundles) {
    TempDir root;
    const std::string game = root.file("game"), update = root.file("update");
    for (int k = 0; k < 600; ++k) writeFile(joinPath(game, "data/n" + std::to_string(1000 + k) + ".bin"), noise(30'000, k));
    ToolRun first = runTool({mkupdateBin, game, update});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const auto before = bundleLine(first.out);
    ASSERT_EQ(before.size(), 4u) << first.out;
    ASSERT_GE(before[1], 4) << first.out;
    for (const char* grown : {"data/n1003.bin", "data/n1300.bin"}) {
        SCOPED_TRACE(grown);
        writeFile(joinPath(game, grown), noise(30'000, 7) + noise(25'000, 8));
        ToolRun again = runTool({mkupdateBin, game, update});
        ASSERT_EQ(again.exitCode, 0) << again.err;
        const auto after = bundleLine(again.out);
        ASSERT_EQ(after.size(), 4u) << again.out;
        EXPECT_LE(after[2], 2) << again.out;
        EXPECT_EQ(after[2] + after[3], after[1]) << again.out;
    }
}

// runegate-sync fetches a fresh folder of small files from mkupdate's bundles, from a host
// that ignores Range (the whole bundle each time), exactly and with few requests.
TEST(MkupdateBundleTest, SyncTakesSmallFilesFromBundles) {
    TempDir root, game;
    const std::string source = root.file("game"), update = root.file("update");
    makeGame(source);
    ASSERT_EQ(runTool({mkupdateBin, source, update}).exitCode, 0);
    TestServer server;
    server.fallback(serveFolder(update));
    ToolRun sync = runTool({runegateSyncBin, game.path(), server.url("/")});
    ASSERT_EQ(sync.exitCode, 0) << sync.out << sync.err;
    for (const std::string& f : filesUnder(source)) EXPECT_EQ(readFile(game.file(f)), readFile(joinPath(source, f))) << f;
    int bundles = 0, copies = 0;
    for (const auto& r : server.requests()) {
        bundles += r.path.starts_with("/bundles/");
        copies += r.path.starts_with("/copies/");
        EXPECT_FALSE(r.path.starts_with("/files/")) << r.target;
    }
    EXPECT_EQ(bundles, 2);
    EXPECT_EQ(copies, 2);  // the two files past the threshold
}

}  // namespace
}  // namespace runegate
