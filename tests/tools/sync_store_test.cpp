#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "core/platform/fs.h"
#include "core/store/store_description.h"
#include "support/noise.h"
#include "support/pack.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "special_files.h"
#include "update_check.h"

namespace runegate {
namespace {

using namespace testing;

// The requests since `from`, by kind: "manifest", "gz" (all of a gzip copy), "range" (a part
// of one), "index".
std::map<std::string, int> requestKinds(const TestServer& server, std::size_t from) {
    std::map<std::string, int> kinds;
    const auto requests = server.requests();
    for (std::size_t i = from; i < requests.size(); ++i) {
        const std::string& p = requests[i].path;
        const bool range = !requests[i].header("Range").empty();
        ++kinds[p.ends_with("manifest.json") ? "manifest"
                : asksForGameCopy(p)         ? (range ? "range" : "gz")
                : p.starts_with("/packs/")   ? "index"
                                             : p];
    }
    return kinds;
}

// runegate-sync against a folder whose big files are packs: a fresh install takes the gzip
// copies, one request each; a patch and a full check's repair take the pack's index and one or
// two ranges of the copy.
TEST(SyncStoreTest, PatchesAndRepairsBigFilesByRunsOfTheirPacks) {
    TempDir source, update, game;
    TestServer server;
    server.fallback(serveFolder(update.path()));
    const std::string old = noise(3'000'000, 5);
    writeFile(source.file("data/big.pak"), old);
    writeFile(source.file("readme.txt"), "small");
    auto publishAndSync = [&](std::vector<std::string> flags) {
        ToolRun made = runTool({mkupdateBin, source.path(), update.path()});
        EXPECT_EQ(made.exitCode, 0) << made.err;
        std::vector<std::string> argv = {runegateSyncBin};
        argv.insert(argv.end(), flags.begin(), flags.end());
        argv.push_back(game.path());
        argv.push_back(server.url("/"));
        return runTool(argv);
    };

    std::size_t before = server.requests().size();
    ToolRun install = publishAndSync({});
    ASSERT_EQ(install.exitCode, 0) << install.err;
    EXPECT_EQ(requestKinds(server, before), (std::map<std::string, int>{{"manifest", 1}, {"gz", 2}}));

    const std::string patched = old.substr(0, 1'500'000) + noise(2000, 6) + old.substr(1'500'000);
    writeFile(source.file("data/big.pak"), patched);
    before = server.requests().size();
    ToolRun patch = publishAndSync({});
    ASSERT_EQ(patch.exitCode, 0) << patch.err;
    EXPECT_EQ(readFile(game.file("data/big.pak")), patched);
    auto kinds = requestKinds(server, before);
    EXPECT_EQ(kinds.count("gz"), 0u);
    EXPECT_EQ(kinds["index"], 1);
    EXPECT_GE(kinds["range"], 1);
    EXPECT_LE(kinds["range"], 2);

    std::string damaged = patched;
    damaged[2'500'000] ^= 0x20;
    writeFile(game.file("data/big.pak"), damaged);
    before = server.requests().size();
    ToolRun repair = publishAndSync({"--full"});
    ASSERT_EQ(repair.exitCode, 0) << repair.err;
    EXPECT_EQ(readFile(game.file("data/big.pak")), patched);
    EXPECT_EQ(requestKinds(server, before), (std::map<std::string, int>{{"manifest", 1}, {"index", 1}, {"range", 1}}));
    // No staged chunk or temporary file is left.
    EXPECT_EQ(filesUnder(game.path()), (std::vector<std::string>{"Runegate.cache", "Runegate.lock", "data/big.pak", "readme.txt"}));
}

// A folder published before packs (its chunk store announced as "store", its gzip copies
// whole) is synced from the gzip copies: correct, only not patched, and nothing else asked for.
TEST(SyncStoreTest, AFolderWithoutPacksIsSyncedFromItsGzipCopies) {
    TempDir source, update, game;
    TestServer server;
    server.fallback(serveFolder(update.path()));
    const std::string old = noise(3'000'000, 15);
    const std::string patched = old.substr(0, 1'000'000) + noise(500, 16) + old.substr(1'000'000);
    writeFile(game.file("data/big.pak"), old);
    writeFile(source.file("data/big.pak"), patched);
    ASSERT_EQ(runTool({mkupdateBin, source.path(), update.path()}).exitCode, 0);
    const std::string manifestPath = joinPath(update.path(), "manifest.json");
    auto manifest = nlohmann::json::parse(readFile(manifestPath));
    manifest["store"] = manifest.at(std::string(storeMemberName));
    manifest.erase(std::string(storeMemberName));
    writeFile(manifestPath, manifest.dump());
    const std::size_t before = server.requests().size();
    ToolRun run = runTool({runegateSyncBin, game.path(), server.url("/")});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(readFile(game.file("data/big.pak")), patched);
    auto kinds = requestKinds(server, before);
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"manifest", 1}, {"gz", 1}}));
}

// A FIFO, or a link to a device that never ends, where a big file belongs is no local copy to
// read: the run ends and puts the file in its place, as it does without the store.
TEST(SyncStoreTest, ReadsOnlyARegularFileAsTheLocalCopy) {
    for (const auto& [name, plant] : specialFiles) {
        SCOPED_TRACE(name);
        TempDir source, update, game, logs;
        TestServer server;
        server.fallback(serveFolder(update.path()));
        const std::string content = noise(3'000'000, 8);
        writeFile(source.file("data/big.pak"), content);
        ASSERT_EQ(runTool({mkupdateBin, source.path(), update.path()}).exitCode, 0);
        std::filesystem::create_directories(fsPath(game.file("data")));
        ASSERT_TRUE(plant(game.file("data/big.pak")));

        ChildProcess child({runegateSyncBin, game.path(), server.url("/")}, logs.file("out"), logs.file("err"));
        EXPECT_TRUE(endsWithin(child, std::chrono::seconds(60))) << "the run hung";
        EXPECT_EQ(child.wait(), 0) << readFile(logs.file("out")) << readFile(logs.file("err"));
        const std::string placed = game.file("data/big.pak");
        // Never read unless a regular file: reading what was planted would hang the test.
        EXPECT_TRUE(std::filesystem::is_regular_file(fsPath(placed)) && readFile(placed) == content);
    }
}

}  // namespace
}  // namespace runegate
