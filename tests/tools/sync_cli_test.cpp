#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>

#include "child_process.h"
#include "core/platform/folder_lock.h"
#include "core/platform/fs.h"
#include "core/store/store_hash.h"
#include "support/noise.h"
#include "support/small_volume.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "special_files.h"
#include "update_check.h"

namespace runegate {
namespace {

using namespace testing;

const std::string unreachable = "Cannot reach the update server. You can still play.";

// A port on 127.0.0.1 that is bound but never listens: connecting to it is refused, and no
// other program can take the port while this lives.
class RefusingPort {
public:
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("can't bind a loopback port");
        port_ = ntohs(addr.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::string url() const { return "http://" + host() + "/"; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_;
    int port_ = 0;
};

// A source folder published by mkupdate into an update folder that the scripted server
// serves, and an empty game folder for runegate-sync.
class SyncToolTest : public ::testing::Test {
protected:
    TempDir source, update, game;
    TestServer server;

    void SetUp() override { server.fallback(serveFolder(update.path())); }

    // flags: mkupdate's own, such as "--bundle-threshold 0" for files each fetched on its own.
    Manifest publish(const std::map<std::string, std::string>& files, const std::vector<std::string>& flags = {}) {
        for (const auto& [rel, content] : files) writeFile(source.file(rel), content);
        std::vector<std::string> argv = {mkupdateBin};
        argv.insert(argv.end(), flags.begin(), flags.end());
        argv.insert(argv.end(), {source.path(), update.path()});
        ToolRun run = runTool(argv);
        if (run.exitCode != 0) throw std::runtime_error("mkupdate failed: " + run.err);
        auto manifest = readManifest(update.path());
        if (!manifest) throw std::runtime_error(manifest.error().text());
        return *manifest;
    }
    ToolRun sync(bool full = false) {
        std::vector<std::string> args{runegateSyncBin};
        if (full) args.push_back("--full");
        args.push_back(game.path());
        args.push_back(server.url("/"));
        return runTool(args);
    }
    // Every manifest file in place with its content, and nothing else but the cache.
    void expectGameMatches(const Manifest& manifest) {
        std::vector<std::string> want{"Runegate.cache", lockFileName};
        for (const auto& f : manifest.Files) {
            EXPECT_TRUE(hasContent(game.file(f.Path), f)) << f.Path;
            want.push_back(f.Path);
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(filesUnder(game.path()), want);
    }
};

// The first and the last line of out that begin with prefix.
std::pair<std::string, std::string> firstAndLast(const std::string& out, const std::string& prefix) {
    std::pair<std::string, std::string> found;
    for (const auto& line : lines(out)) {
        if (!line.starts_with(prefix)) continue;
        if (found.first.empty()) found.first = line;
        found.second = line;
    }
    return found;
}

TEST_F(SyncToolTest, FreshFolderGetsEveryFileThenIsUpToDate) {
    Manifest manifest = publish({{"system/l2.exe", std::string(300000, 'x')},
                                 {"system/data/ui.dat", "user interface"},
                                 {"readme.txt", "welcome"}});

    ToolRun first = sync();
    EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_EQ(lastLine(first.out), "Update complete - 3 file(s) updated. Good luck, have fun!");
    expectGameMatches(manifest);
    // A log gets the first and the last status of each phase, whatever it holds back between.
    EXPECT_EQ(firstAndLast(first.out, "Checking files"),
              std::make_pair(std::string("Checking files 1 / 3  readme.txt"),
                             std::string("Checking files 3 / 3  system/l2.exe")));
    EXPECT_EQ(firstAndLast(first.out, "Downloading"),
              std::make_pair(std::string("Downloading 1 / 3  readme.txt"),
                             std::string("Downloading 3 / 3  system/l2.exe")));

    ToolRun second = sync();
    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_EQ(lastLine(second.out), "Your game is up to date.");
    EXPECT_EQ(second.out.find("Downloading"), std::string::npos) << second.out;
    expectGameMatches(manifest);
}

TEST_F(SyncToolTest, FullCheckRepairsADamagedFileThatTheCacheTrusts) {
    Manifest manifest = publish({{"system/l2.exe", std::string(200000, 'e')}, {"data/map.bin", "the map data"}});
    ASSERT_EQ(sync().exitCode, 0);

    // Same size, same modification time: only hashing can tell.
    const std::string damaged = game.file("data/map.bin");
    auto mtime = std::filesystem::last_write_time(fsPath(damaged));
    writeFile(damaged, "THE MAP DATA");
    std::filesystem::last_write_time(fsPath(damaged), mtime);

    ToolRun normal = sync();
    EXPECT_EQ(normal.exitCode, 0);
    EXPECT_EQ(lastLine(normal.out), "Your game is up to date.");
    EXPECT_EQ(readFile(damaged), "THE MAP DATA");

    ToolRun full = sync(true);
    EXPECT_EQ(full.exitCode, 0) << full.out << full.err;
    EXPECT_EQ(lastLine(full.out), "Update complete - 1 file(s) updated. Good luck, have fun!");
    expectGameMatches(manifest);

    ToolRun again = sync(true);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(lastLine(again.out), "Full check complete - all files are OK.");
}

// As the launcher says it: unreachable, and beneath it the cause in plain words; then the
// whole reason, for whoever runs the tool.
TEST_F(SyncToolTest, NoManifestMeansUnreachableWithTheCauseAndTheReasonBelow) {
    RefusingPort refusing;
    struct Row {
        std::string name;
        std::string address;
        std::string cause;
        std::string reasonHolds;
    };
    const std::vector<Row> rows = {
        {"nothing listening", refusing.url(),
         "Nothing answers at that address - check UpdateUrl in Runegate.ini, or try again later.", "127.0.0.1"},
        {"no manifest on the server", server.url("/"),  // the update folder is empty
         "The server has no update folder at that address (404) - check UpdateUrl in Runegate.ini.", "HTTP 404"},
    };  // an address that is not http(s) is refused before the run (tool_arguments_test.cpp)
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ToolRun run = runTool({runegateSyncBin, game.path(), row.address});
        EXPECT_EQ(run.exitCode, 1);
        auto out = lines(run.out);
        ASSERT_GE(out.size(), 3u) << run.out;
        EXPECT_EQ(out[out.size() - 3], unreachable);
        EXPECT_EQ(out[out.size() - 2], row.cause);
        EXPECT_NE(out.back().find(row.reasonHolds), std::string::npos) << out.back();
        EXPECT_EQ(filesUnder(game.path()), std::vector<std::string>{lockFileName});
    }
}

TEST_F(SyncToolTest, BrokenCopyFailsTheRunWithTheWholeReason) {
    // Longer than the launcher's status line: this tool prints the path and the reason whole.
    const std::string broken = "system/" + std::string(100, 'n') + ".dat";
    Manifest manifest = publish({{"a.txt", "first"}, {broken, "second"}}, {"--bundle-threshold", "0"});
    writeFile(joinPath(update.path(), "files/" + broken + ".gz"), "this is not gzip at all");

    ToolRun run = sync();  // three attempts, then the engine has waited 1 + 2 + 3 s
    EXPECT_EQ(run.exitCode, 1);
    const std::string last = lastLine(run.out);
    const std::string prefix = "Update failed: " + broken + ": ";
    EXPECT_TRUE(last.starts_with(prefix)) << last;
    EXPECT_GT(last.size(), prefix.size());
    EXPECT_TRUE(hasContent(game.file("a.txt"), manifest.Files[0]));  // put in place before the failure stays
    EXPECT_FALSE(std::filesystem::exists(fsPath(game.file(broken))));
}

// --transfers takes a count from 1 to 16; 1 asks for the files one after another in
// manifest order.
TEST_F(SyncToolTest, TransfersSetsTheDownloadsInFlight) {
    Manifest manifest = publish({{"a.txt", "first"}, {"b/c.txt", "second"}, {"d.txt", "third"}}, {"--bundle-threshold", "0"});
    for (const char* bad : {"0", "17", "x", "4x", "-1"}) {
        ToolRun run = runTool({runegateSyncBin, "--transfers", bad, game.path(), server.url("/")});
        EXPECT_EQ(run.exitCode, 2) << bad;
        EXPECT_EQ(lines(run.err).at(0),
                  "runegate-sync: --transfers wants a number from 1 to 16, not \"" + std::string(bad) + "\"");
        EXPECT_TRUE(lines(run.err).at(1).starts_with("usage: runegate-sync")) << bad << ": " << run.err;
    }
    EXPECT_EQ(runTool({runegateSyncBin, game.path(), server.url("/"), "--transfers"}).exitCode, 2);
    EXPECT_EQ(server.requests().size(), 0u);

    ToolRun run = runTool({runegateSyncBin, "--transfers", "1", game.path(), server.url("/")});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    expectGameMatches(manifest);
    std::vector<std::string> asked, expected;
    for (const auto& r : server.requests())
        if (asksForGameCopy(r.path)) asked.push_back(r.target);
    for (const auto& f : manifest.Files) expected.push_back("/" + shardedPath("copies", f.Copy));
    EXPECT_EQ(asked, expected);
}

// --download-limit takes a whole number of KB/s; 0 is no cap.
TEST_F(SyncToolTest, DownloadLimitTakesKilobytesASecond) {
    Manifest manifest = publish({{"a.txt", "first"}, {"b/c.txt", "second"}});
    for (const char* bad : {"x", "-1", "1.5", "2MB"}) {
        ToolRun run = runTool({runegateSyncBin, "--download-limit", bad, game.path(), server.url("/")});
        EXPECT_EQ(run.exitCode, 2) << bad;
        EXPECT_EQ(lines(run.err).at(0), "runegate-sync: --download-limit wants a number of kilobytes a second, 0 for no "
                                        "limit, not \"" + std::string(bad) + "\"");
        EXPECT_TRUE(lines(run.err).at(1).starts_with("usage: runegate-sync")) << bad << ": " << run.err;
    }
    EXPECT_EQ(runTool({runegateSyncBin, game.path(), server.url("/"), "--download-limit"}).exitCode, 2);
    EXPECT_EQ(server.requests().size(), 0u);

    for (const char* limit : {"0", "64"}) {
        std::filesystem::remove_all(fsPath(game.file("b")));
        ToolRun run = runTool({runegateSyncBin, "--download-limit", limit, game.path(), server.url("/")});
        EXPECT_EQ(run.exitCode, 0) << limit << ": " << run.out << run.err;
        expectGameMatches(manifest);
    }
}

// A game folder on a volume too small for the update: nothing fetched, both figures named.
TEST_F(SyncToolTest, TooLittleRoomEndsTheRunBeforeAnyDownload) {
    TempDir outer;
    SmallVolume volume(outer.file("vol"), "1m");
    if (!volume.mounted()) GTEST_SKIP() << "can't mount a tmpfs here (needs root)";
    publish({{"big.dat", noise(2 << 20, 3)}});

    ToolRun run = runTool({runegateSyncBin, volume.path(), server.url("/")});
    EXPECT_EQ(run.exitCode, 1);
    const std::string last = lastLine(run.out);
    EXPECT_TRUE(last.starts_with("Update failed: not enough free disk space: the update needs ")) << last;
    EXPECT_TRUE(last.ends_with(" MB, 0 MB free") || last.ends_with(" MB, 1 MB free")) << last;
    for (const auto& r : server.requests()) EXPECT_FALSE(r.path.starts_with("/files/")) << r.path;
    for (const std::string& name : filesUnder(volume.path())) EXPECT_NE(name, "big.dat");
}

// Waits until the file holds text; false when it doesn't within a minute (a broken test, not
// a slow one: the limit is far beyond any run).
bool awaitText(const std::string& file, const std::string& text) {
    for (int i = 0; i < 3000; ++i) {
        if (std::filesystem::exists(fsPath(file)) && readFile(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST_F(SyncToolTest, OneRunPerGameFolder) {
    Manifest manifest = publish({{"system/l2.exe", std::string(50000, 'l')}, {"readme.txt", "welcome"}});
    auto held = FolderLock::tryAcquire(game.path());
    ASSERT_TRUE(held) << held.error().text();

    ToolRun refused = sync();
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "runegate-sync: another update is running in " + game.path() + "\n");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(filesUnder(game.path()), std::vector<std::string>{lockFileName});

    // With --wait the run starts once the holder lets go.
    TempDir logs;
    ChildProcess waiting({runegateSyncBin, "--wait", game.path(), server.url("/")}, logs.file("out"), logs.file("err"));
    ASSERT_TRUE(awaitText(logs.file("err"), "waiting for another update in " + game.path()));
    EXPECT_TRUE(server.requests().empty());
    held->release();
    EXPECT_EQ(waiting.wait(), 0) << readFile(logs.file("out")) << readFile(logs.file("err"));
    EXPECT_EQ(lastLine(readFile(logs.file("out"))), "Update complete - 2 file(s) updated. Good luck, have fun!");
    expectGameMatches(manifest);
}

TEST_F(SyncToolTest, KilledRunLeavesTheFolderFree) {
    Manifest manifest = publish({{"readme.txt", "welcome"}});
    // The manifest request never gets an answer: the run holds the lock while it waits.
    server.route("/manifest.json", [](const TestRequest&, TestConn& conn) { conn.waitUntilStopped(std::chrono::minutes(2)); });
    TempDir logs;
    ChildProcess stuck({runegateSyncBin, game.path(), server.url("/")}, logs.file("out"), logs.file("err"));
    ASSERT_TRUE(awaitText(logs.file("out"), "Connecting to update server"));
    auto whileRunning = FolderLock::tryAcquire(game.path());
    ASSERT_FALSE(whileRunning);
    EXPECT_TRUE(whileRunning.error().is(errFolderLocked())) << whileRunning.error().text();

    stuck.kill();
    stuck.wait();
    server.route("/manifest.json", serveFolder(update.path()));
    ToolRun next = sync();
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    expectGameMatches(manifest);
}

// The first stretch of 8 bytes (or all of a shorter one) of any of secrets in text, or "".
std::string leaked(const std::string& text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets)
        for (std::size_t i = 0; i + 8 <= secret.size() || i == 0; ++i)
            if (text.find(secret.substr(i, 8)) != std::string::npos) return secret.substr(i, 8);
    return "";
}

// Whatever address runegate-sync is given, neither its log nor its output keeps any of its user
// name, password or query: a password longer than an error quotes, a scheme in capitals, https,
// characters that end an address in running text; and an address it refuses before the run
// (no scheme, a query) is not quoted back whole.
TEST_F(SyncToolTest, TheLogKeepsNoSecretOfTheAddress) {
    RefusingPort refusing;
    const std::string host = refusing.host();
    std::string longPassword;
    for (int i = 0; longPassword.size() < 300; ++i) longPassword += "Pw" + std::to_string(i * 7919);
    struct Row {
        std::string name;
        std::string address;
        std::vector<std::string> secrets;
        bool refused = false;  // a usage error: no run, no log
    };
    const std::vector<Row> rows = {
        {"a password of 300 characters", "http://token:" + longPassword + "@" + host + "/upd/", {longPassword}},
        {"the scheme in capitals", "HTTP://user1Q:s3cretPw@" + host + "/upd/", {"user1Q", "s3cretPw"}},
        {"https", "Https://user1Q:s3cretPw@" + host + "/upd/", {"user1Q", "s3cretPw"}},
        {"a quote and a blank", "http://user1Q:s3c\"r<et Pw1x@" + host + "/upd/", {"user1Q", "s3c\"r<et", "et Pw1x"}},
        {"a query", "https://user1Q:s3cretPw@" + host + "/upd/?token=T0kenXyz", {"user1Q", "s3cretPw", "T0kenXyz"},
         true},
        {"no scheme", "user1Q:s3cretPw@" + host + "/upd/?token=T0kenXyz", {"user1Q", "s3cretPw", "T0kenXyz"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir logs;
        const std::string log = logs.file("sync.log");
        ToolRun run = runTool({runegateSyncBin, "--log", log, game.path(), row.address});
        EXPECT_EQ(leaked(run.out + run.err, row.secrets), "") << "in\n" << run.out << run.err;
        if (row.refused) {
            EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        const std::string text = readFile(log);
        EXPECT_NE(text.find("update address "), std::string::npos) << text;
        EXPECT_NE(text.find(unreachable), std::string::npos) << text;
        EXPECT_EQ(leaked(text, row.secrets), "") << "in\n" << text;
    }
}

// A FIFO, or a link to a device that never ends, where an empty game file belongs is never read
// as the file: the run ends, and puts the file in its place.
TEST_F(SyncToolTest, ASpecialFileAtAGamePathIsReplacedNeverRead) {
    Manifest manifest = publish({{"Maps/empty.unr", ""}, {"Maps/a.unr", "a map"}, {"readme.txt", "welcome"}});
    for (const auto& [name, plant] : specialFiles) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(fsPath(game.file("Maps")));
        std::filesystem::create_directories(fsPath(game.file("Maps")));
        ASSERT_TRUE(plant(game.file("Maps/empty.unr")));
        TempDir logs;
        ChildProcess child({runegateSyncBin, game.path(), server.url("/")}, logs.file("out"), logs.file("err"));
        EXPECT_TRUE(endsWithin(child, std::chrono::seconds(60))) << "the run hung";
        EXPECT_EQ(child.wait(), 0) << readFile(logs.file("out")) << readFile(logs.file("err"));
        // Never read unless a regular file: reading what was planted would hang the test.
        const bool replaced = std::filesystem::is_regular_file(fsPath(game.file("Maps/empty.unr")));
        EXPECT_TRUE(replaced);
        if (replaced) expectGameMatches(manifest);
    }
}

// A log that can't be written (a FIFO, a folder, a file in a folder that doesn't exist) is
// named once on stderr, and the run goes on without it.
TEST_F(SyncToolTest, ALogThatCantBeWrittenIsNamedOnceAndTheRunGoesOn) {
    Manifest manifest = publish({{"readme.txt", "welcome"}, {"system/l2.ini", "[game]"}});
    TempDir logs;
    const std::vector<std::pair<std::string, std::function<std::string()>>> cases = {
        {"a FIFO",
         [&] {
             const std::string path = logs.file("fifo.log");
             EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
             return path;
         }},
        {"a folder",
         [&] {
             std::filesystem::create_directories(fsPath(logs.file("folder.log")));
             return logs.file("folder.log");
         }},
        {"a folder that does not exist", [&] { return logs.file("no/such/folder/sync.log"); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(fsPath(game.file("system")));
        std::filesystem::remove(fsPath(game.file("readme.txt")));
        const std::string log = make();
        ChildProcess child({runegateSyncBin, "--log", log, game.path(), server.url("/")}, logs.file("out"),
                           logs.file("err"));
        EXPECT_TRUE(endsWithin(child, std::chrono::seconds(30))) << "the run hung";
        EXPECT_EQ(child.wait(), 0) << readFile(logs.file("out")) << readFile(logs.file("err"));
        EXPECT_EQ(lastLine(readFile(logs.file("out"))), "Update complete - 2 file(s) updated. Good luck, have fun!");
        const auto err = lines(readFile(logs.file("err")));
        ASSERT_EQ(err.size(), 1u) << readFile(logs.file("err"));
        EXPECT_TRUE(err[0].starts_with("runegate-sync: can't write the log (")) << err[0];
        EXPECT_NE(err[0].find(log), std::string::npos) << err[0];
        expectGameMatches(manifest);
    }
    EXPECT_FALSE(std::filesystem::exists(fsPath(logs.file("no"))));
}

}  // namespace
}  // namespace runegate
