#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <stdexcept>

#include "child_process.h"
#include "core/platform/fs.h"
#include "support/noise.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "update_check.h"

namespace runegate {
namespace {

using namespace testing;

using Files = std::map<std::string, std::string>;

// The current version's update folder (cur/) naming the next one's (next/), both made by
// mkupdate and served by the scripted server, and a player's game folder that runegate-sync
// keeps up to date and prepares for the next version.
class NextVersionTest : public ::testing::Test {
protected:
    TempDir sources, served, game, keys;
    TestServer server;

    void SetUp() override { server.fallback(serveFolder(served.path())); }

    std::string folder(const std::string& name) { return served.file(name); }
    std::string address(const std::string& name) { return server.url("/" + name + "/"); }

    void publish(const std::string& name, const Files& files, std::vector<std::string> flags = {}) {
        const std::string source = sources.file(name + "-" + std::to_string(builds_++));
        for (const auto& [rel, content] : files) writeFile(joinPath(source, rel), content);
        std::vector<std::string> argv = {mkupdateBin};
        argv.insert(argv.end(), flags.begin(), flags.end());
        argv.insert(argv.end(), {source, folder(name)});
        if (ToolRun run = runTool(argv); run.exitCode != 0) throw std::runtime_error("mkupdate failed: " + run.err);
    }
    ToolRun sync(bool prepareNext) {
        std::vector<std::string> argv = {runegateSyncBin, "--log", keys.file("sync.log")};
        if (prepareNext) argv.push_back("--prepare-next");
        argv.insert(argv.end(), {game.path(), address("cur")});
        (void)removeFile(keys.file("sync.log"));
        return runTool(argv);
    }
    // The bytes the last download phase of the last sync received, as its log counts them.
    std::int64_t bytesReceived() {
        const std::string log = readFile(keys.file("sync.log"));
        const std::regex line("fetched \\d+ of \\d+ files, (\\d+) bytes received");
        std::int64_t last = 0;
        for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) last = std::stoll((*it)[1]);
        return last;
    }
    // The paths requested since the count `from`, without the documents.
    std::vector<std::string> fileRequestsSince(std::size_t from) {
        std::vector<std::string> paths;
        auto all = server.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            if (!all[i].path.ends_with("manifest.json") && !all[i].path.ends_with(".signed")) paths.push_back(all[i].path);
        return paths;
    }
    void expectGame(const Files& files) {
        for (const auto& [rel, content] : files) EXPECT_EQ(readFile(game.file(rel)), content) << rel;
    }
    std::vector<std::string> staged() { return filesUnder(game.file("Runegate.next")); }

private:
    int builds_ = 0;
};

const std::string big1 = noise(3 << 20, 1), big2 = noise(3 << 20, 2);

// v1 is current; v2 changes the big file and a small one, adds one and keeps one.
const Files v1 = {{"data/big.bin", big1}, {"system/small.ini", "small 1"}, {"system/kept.dat", "kept"}};
const Files v2 = {{"data/big.bin", big2}, {"system/small.ini", "small 2"}, {"system/kept.dat", "kept"},
                  {"system/new.txt", std::string(50000, 'n')}};

// The road from a pre-download to the release: the next version's files wait beside the
// game, the game keeps the current version, and the release fetches only the manifest and
// what changed after the pre-download.
TEST_F(NextVersionTest, ReleaseTakesWhatThePreDownloadStaged) {
    publish("next", v2);
    publish("cur", v1, {"--next", address("next")});
    ToolRun first = sync(/*prepareNext=*/true);
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("The next update is prepared"), std::string::npos) << first.out;
    expectGame(v1);
    EXPECT_FALSE(statPath(game.file("system/new.txt")));
    // The three files v2 adds or changes; kept.dat is in the folder already.
    EXPECT_EQ(staged(), (std::vector<std::string>{"Runegate.cache", "data/big.bin", "system/new.txt", "system/small.ini"}));

    // A start before the release keeps what is staged and fetches nothing more.
    const std::size_t beforeAgain = server.requests().size();
    ASSERT_EQ(sync(true).exitCode, 0);
    EXPECT_EQ(fileRequestsSince(beforeAgain), std::vector<std::string>{}) << "staged files fetched again";

    // The release, with one more change made after the pre-download.
    Files v3 = v2;
    v3["system/small.ini"] = "small 3";
    publish("cur", v3);
    const std::size_t beforeRelease = server.requests().size();
    ToolRun release = sync(false);
    ASSERT_EQ(release.exitCode, 0) << release.out << release.err;
    expectGame(v3);
    const auto fetched = fileRequestsSince(beforeRelease);
    EXPECT_EQ(fetched.size(), 1u) << ::testing::PrintToString(fetched);
    EXPECT_GT(bytesReceived(), 0);
    EXPECT_LT(bytesReceived(), 1000);  // "small 3" compressed, not the big file
    EXPECT_FALSE(statPath(game.file("Runegate.next"))) << "a manifest without a next version needs nothing staged";
}

// A big file the next version changes a little is patched from the game's own copy, which
// stays as it is: the pre-download fetches the changed chunks, not the whole file.
TEST_F(NextVersionTest, PreDownloadPatchesFromTheGameFile) {
    std::string changed = big1;
    for (std::size_t i = 0; i < 4096; ++i) changed[changed.size() / 2 + i] ^= 0x5a;
    Files v2small = v1;
    v2small["data/big.bin"] = changed;
    publish("next", v2small);
    publish("cur", v1, {"--next", address("next")});
    ASSERT_EQ(sync(false).exitCode, 0);
    ToolRun prepared = sync(true);
    ASSERT_EQ(prepared.exitCode, 0) << prepared.out;
    EXPECT_EQ(readFile(game.file("Runegate.next/data/big.bin")), changed);
    expectGame(v1);
    const auto gz = statPath(folder("next") + "/files/data/big.bin.gz");
    ASSERT_TRUE(gz);
    EXPECT_GT(bytesReceived(), 0);
    EXPECT_LT(bytesReceived(), gz->size / 4) << "the whole copy was fetched";
}

// Every staged file is checked again at the release: one changed on disk is fetched instead,
// and the next version's manifest is never recorded in Runegate.trust, so the current folder
// stays acceptable.
TEST_F(NextVersionTest, SignedNextIsVerifiedButNotRecorded) {
    ASSERT_EQ(runTool({mkupdateBin, "keygen", keys.file("op.key")}).exitCode, 0);
    const std::vector<std::string> sign = {"--sign", keys.file("op.key"), "--channel", "live"};
    auto with = [&](std::vector<std::string> flags) {
        flags.insert(flags.begin(), sign.begin(), sign.end());
        return flags;
    };
    publish("next", v2, sign);
    publish("cur", v1, with({"--next", address("next")}));
    ASSERT_EQ(sync(false).exitCode, 0);
    const std::string trust = readFile(game.file("Runegate.trust"));
    ToolRun prepared = sync(true);
    ASSERT_EQ(prepared.exitCode, 0) << prepared.out;
    EXPECT_EQ(readFile(game.file("Runegate.trust")), trust);
    ASSERT_TRUE(statPath(game.file("Runegate.next/data/big.bin")));

    // A staged file damaged on disk before the release, one of its size, and one made a folder.
    std::string damaged = big2;
    damaged[1000] ^= 1;
    writeFile(game.file("Runegate.next/data/big.bin"), damaged);
    ASSERT_TRUE(removeFile(game.file("Runegate.next/system/small.ini")));
    ASSERT_TRUE(makeDirs(game.file("Runegate.next/system/small.ini/inside")));
    publish("cur", v2, sign);
    ToolRun release = sync(false);
    ASSERT_EQ(release.exitCode, 0) << release.out << release.err;
    expectGame(v2);
}

// A next folder the current one can't vouch for stages nothing: another channel, another
// key, an unsigned one beside a signed folder.
TEST_F(NextVersionTest, NextFolderOfAnotherTrustIsRefused) {
    ASSERT_EQ(runTool({mkupdateBin, "keygen", keys.file("op.key")}).exitCode, 0);
    ASSERT_EQ(runTool({mkupdateBin, "keygen", keys.file("other.key")}).exitCode, 0);
    const struct {
        const char* name;
        std::vector<std::string> nextFlags;
        const char* why;
    } cases[] = {
        {"another channel", {"--sign", keys.file("op.key"), "--channel", "test"}, "another channel"},
        {"another key", {"--sign", keys.file("other.key"), "--channel", "live"}, ""},
        {"unsigned", {}, "signature missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)removeTree(served.path() + "/next");
        (void)removeTree(game.file("Runegate.next"));
        publish("next", v2, c.nextFlags);
        publish("cur", v1, {"--sign", keys.file("op.key"), "--channel", "live", "--next", address("next")});
        ToolRun run = sync(true);
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find("The next update was not prepared: "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.why), std::string::npos) << run.out;
        EXPECT_FALSE(statPath(game.file("Runegate.next")));
        expectGame(v1);
    }
}

}  // namespace
}  // namespace runegate
