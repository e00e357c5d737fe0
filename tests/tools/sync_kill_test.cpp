#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "child_process.h"
#include "core/cache/cache_file.h"
#include "core/engine/fetch/split_copy.h"
#include "core/engine/placing/resumable_output.h"
#include "core/platform/folder_lock.h"
#include "core/platform/fs.h"
#include "core/store/pack_index.h"
#include "core/store/store_description.h"
#include "core/store/store_hash.h"
#include "kill_moment.h"
#include "support/noise.h"
#include "support/pack.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "update_check.h"

namespace runegate {
namespace {

using namespace testing;

using Version = std::map<std::string, std::string>;  // relative path -> content

// CI's run; a longer one by hand: RUNEGATE_KILL_ROUNDS=200 (docs/robustness.md).
constexpr int defaultRounds = 15;
constexpr std::size_t chunkSize = 64 * 1024;
constexpr std::string_view downloadSuffix = ".rgt-tmp";
constexpr std::string_view stagingPrefix = "Runegate.chunks/";

std::string randomBytes(std::mt19937_64& rng, std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t word = rng();
        std::memcpy(s.data() + i, &word, std::min<std::size_t>(8, size - i));
    }
    return s;
}

// When the test kills the tool.
enum class KillMode {
    MidFile,     // once `bytes` of game files are sent; the server then sends nothing more
    AfterBytes,  // once `bytes` are sent, the server going on, so the tool runs a little further
    AfterTime,   // `delay` after the start: anywhere, checking, between files, saving the cache
    AfterLast,   // `delay` after the last byte of game files is sent: the last rename, the cache's save
    AtRename,    // stopped right before its `renameAt`-th rename (a download's or the cache's), then killed
};

struct KillPoint {
    KillMode mode = KillMode::MidFile;
    std::int64_t bytes = 0;
    std::chrono::microseconds delay{0};
    int renameAt = 0;

    std::mutex mu;
    std::condition_variable changed;
    std::int64_t sent = 0;  // bytes of game files sent (the manifest doesn't count)
    bool reached = false;
    bool ended = false;  // the tool ended by itself
    bool manifestSent = false;

    // Whether this chunk crosses the byte threshold; wakes the test when it does.
    bool cross(std::size_t chunk) {
        std::lock_guard lock(mu);
        bool byBytes = mode == KillMode::MidFile || mode == KillMode::AfterBytes || mode == KillMode::AfterLast;
        bool now = byBytes && !reached && sent + static_cast<std::int64_t>(chunk) > bytes;
        if (now) reached = true;
        sent += static_cast<std::int64_t>(chunk);
        if (now) changed.notify_all();
        return now;
    }
    void markStopped() {
        std::lock_guard lock(mu);
        reached = true;
        changed.notify_all();
    }
    void markEnded() {
        std::lock_guard lock(mu);
        ended = true;
        changed.notify_all();
    }
    // True when the moment to kill came before the tool ended by itself.
    bool awaitMoment() {
        std::unique_lock lock(mu);
        if (mode == KillMode::AfterTime) return !changed.wait_for(lock, delay, [&] { return ended; });
        changed.wait(lock, [&] { return reached || ended; });
        if (mode == KillMode::AfterLast && !ended) return !changed.wait_for(lock, delay, [&] { return ended; });
        return reached;
    }
    void markManifestSent() {
        std::lock_guard lock(mu);
        manifestSent = true;
    }
    ServerSeen seen(const TestServer& server) {
        ServerSeen out;
        for (const auto& request : server.requests()) out.fileAsked |= asksForGameCopy(request.path);
        std::lock_guard lock(mu);
        out.manifestSent = manifestSent;
        return out;
    }
    std::string describe() const {
        if (mode == KillMode::AfterTime) return std::to_string(delay.count() / 1000) + " ms after the start";
        if (mode == KillMode::AfterLast) return std::to_string(delay.count()) + " us after the last byte";
        if (mode == KillMode::AtRename) return "at rename " + std::to_string(renameAt);
        return std::to_string(bytes) + " bytes into the download" + (mode == KillMode::MidFile ? ", server paused" : "");
    }
};

// Serves the update folder (a range of a file as asked) in chunks, counting game-file bytes for
// the kill point.
TestHandler servingUntil(std::string folder, KillPoint& kill) {
    return [folder = std::move(folder), &kill](const TestRequest& request, TestConn& conn) {
        const std::string path = folder + request.path;  // our names need no decoding
        if (!std::filesystem::is_regular_file(path)) {
            conn.respond(404, "not found\n");
            return;
        }
        const std::string whole = readFile(path);
        const auto range = requestedRange(request, whole.size());
        const std::string body = range ? whole.substr(range->first, range->second - range->first + 1) : whole;
        const std::string status =
            range ? "206 Partial Content\r\nContent-Range: bytes " + std::to_string(range->first) + "-" +
                        std::to_string(range->second) + "/" + std::to_string(whole.size())
                  : std::string("200 OK");
        const bool counted = asksForGameCopy(request.path);
        if (!conn.send("HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nConnection: close\r\n\r\n"))
            return;
        for (std::size_t at = 0; at < body.size(); at += chunkSize) {
            std::string_view chunk = std::string_view(body).substr(at, chunkSize);
            if (counted && kill.cross(chunk.size()) && kill.mode == KillMode::MidFile) {
                conn.waitUntilStopped(std::chrono::minutes(10));
                return;
            }
            if (!conn.send(chunk)) return;
        }
        if (request.path == "/manifest.json") kill.markManifestSent();
        conn.close();
    };
}

class SyncKillTest : public ::testing::Test {
protected:
    TempDir source, update, game, logs;
    Version oldVersion, newVersion;
    Manifest manifest;

    std::vector<std::string> killInAFileThenUnpublishIt(const std::string& rel);

    void makeVersions(std::mt19937_64& rng) {
        constexpr std::size_t MB = 1 << 20;
        std::string same = randomBytes(rng, 1 * MB);
        newVersion = {{"data/big1.bin", randomBytes(rng, 3 * MB)}, {"data/big2.bin", randomBytes(rng, 3 * MB)},
                      {"system/l2.exe", randomBytes(rng, 2 * MB)}, {"system/same.dat", same},
                      {"new-only.bin", randomBytes(rng, 2 * MB)},  {"small.txt", "version 2"}};
        oldVersion = {{"data/big1.bin", randomBytes(rng, 3 * MB)},      // same size, other content
                      {"data/big2.bin", randomBytes(rng, 5 * MB / 2)},  // other size
                      {"system/l2.exe", randomBytes(rng, 2 * MB)},      {"system/same.dat", same},
                      {"small.txt", "version 1"},                       {"old-only.txt", "not in the manifest"}};
    }
    void publishNewVersion() {
        for (const auto& [rel, content] : newVersion) writeFile(source.file(rel), content);
        ToolRun run = runTool({mkupdateBin, "--level", "1", source.path(), update.path()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        auto read = readManifest(update.path());
        ASSERT_TRUE(read) << read.error().text();
        manifest = *read;
    }
    void resetToOldVersion() {
        for (const auto& f : manifest.Files) std::filesystem::remove(fsPath(game.file(f.Path)));
        for (const auto& [rel, content] : oldVersion) writeFile(game.file(rel), content);
    }
    int filesStillNeeded() const {
        return static_cast<int>(std::count_if(manifest.Files.begin(), manifest.Files.end(),
                                               [&](const FileEntry& f) { return !hasContent(game.file(f.Path), f); }));
    }
    // Compressed bytes that a run would still download.
    std::int64_t bytesStillNeeded() const {
        std::int64_t total = 0;
        for (const auto& f : manifest.Files)
            if (!hasContent(game.file(f.Path), f)) total += f.GzSize;
        return total;
    }

    // What a kill may leave: every file absent, old or new, never partial; besides them only
    // download temporaries and the cache's temporary; the cache itself readable. Answers the
    // number of download temporaries found.
    int expectNothingPartial() {
        std::map<std::string, const FileEntry*> published;
        for (const auto& f : manifest.Files) published[f.Path] = &f;
        int temporaries = 0;
        for (const auto& rel : filesUnder(game.path())) {
            SCOPED_TRACE(rel);
            const std::string path = game.file(rel);
            if (rel == "Runegate.cache") {
                HashCache cache;
                EXPECT_TRUE(ReadJSON(path, cache));
            } else if (rel == lockFileName) {
                // the lock, left in place by design
            } else if (rel == "Runegate.cache.tmp") {
                // a cache save cut short: the cache itself is still whole
            } else if (rel.starts_with(stagingPrefix)) {
                // chunks staged for a file not yet in place
            } else if (rel.ends_with(downloadSuffix)) {
                EXPECT_TRUE(published.contains(rel.substr(0, rel.size() - downloadSuffix.size())));
                ++temporaries;
            } else {
                auto entry = published.find(rel);
                bool isNew = entry != published.end() && hasContent(path, *entry->second);
                bool isOld = oldVersion.contains(rel) && readFile(path) == oldVersion.at(rel);
                EXPECT_TRUE(isNew || isOld) << "neither the old nor the new content";
            }
        }
        return temporaries;
    }
};

int roundsForRun() {
    const char* text = std::getenv("RUNEGATE_KILL_ROUNDS");
    if (!text) return defaultRounds;
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    return *end == '\0' && n > 0 && n <= 100000 ? static_cast<int>(n) : 0;
}

std::uint64_t seedForRun() {
    if (const char* fixed = std::getenv("RUNEGATE_KILL_SEED")) return std::strtoull(fixed, nullptr, 10);
    return std::random_device{}();
}

TEST_F(SyncKillTest, KilledAnywhereLeavesNoPartialFileAndTheNextRunCompletes) {
    const int rounds = roundsForRun();
    ASSERT_GT(rounds, 0) << "RUNEGATE_KILL_ROUNDS is not a number of rounds: " << std::getenv("RUNEGATE_KILL_ROUNDS");
    const std::uint64_t seed = seedForRun();
    std::cout << "seed " << seed << " (replay with RUNEGATE_KILL_SEED=" << seed << ")" << std::endl;
    RecordProperty("seed", std::to_string(seed));
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    makeVersions(rng);
    publishNewVersion();
    ASSERT_FALSE(HasFatalFailure());
    resetToOldVersion();

    int killed = 0, leftTemporaries = 0;
    std::array<int, killMomentCount> moments{};
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (bytesStillNeeded() == 0) resetToOldVersion();
        KillPoint kill;
        kill.mode = static_cast<KillMode>(round % 5);
        const std::int64_t needed = bytesStillNeeded();
        kill.bytes = kill.mode == KillMode::AfterLast ? needed - 1
                                                      : std::uniform_int_distribution<std::int64_t>(0, needed)(rng);
        // A run takes a few hundred milliseconds; its tail after the last byte, about a millisecond.
        kill.delay = kill.mode == KillMode::AfterLast
                         ? std::chrono::microseconds(std::uniform_int_distribution<int>(0, 2000)(rng))
                         : std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(rng));
        std::vector<std::string> env;
        if (kill.mode == KillMode::AtRename) {
            // One rename per downloaded file, then the cache's.
            kill.renameAt = std::uniform_int_distribution<int>(1, filesStillNeeded() + 1)(rng);
            const char* asan = std::getenv("ASAN_OPTIONS");
            env = {"LD_PRELOAD=" + stopAtRenameLib, "RUNEGATE_STOP_AT_RENAME=" + std::to_string(kill.renameAt),
                   // the sanitizer build wants its runtime first among the loaded libraries
                   std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
        }
        const FolderTimes before = folderTimes(game.path());
        int exitCode = 0;
        bool wasKilled = false;
        KillMoment moment = KillMoment::RanToTheEnd;
        {
            TestServer server;
            server.fallback(servingUntil(update.path(), kill));
            ChildProcess child({runegateSyncBin, game.path(), server.url("/")}, logs.file("out"), logs.file("err"), env);
            std::jthread watcher([&] {
                child.awaitEnd();
                kill.markEnded();
            });
            std::jthread stopWatcher([&] {
                if (kill.mode == KillMode::AtRename && child.awaitStopOrEnd()) kill.markStopped();
            });
            if (kill.awaitMoment()) {
                child.kill();
                wasKilled = true;
            }
            watcher.join();
            stopWatcher.join();
            exitCode = child.wait();
            if (wasKilled) moment = classifyKill(game.path(), manifest, before, kill.seen(server));
        }
        // Stopped at a rename, a run has a whole, verified temporary ready: a download's or the cache's.
        if (wasKilled && kill.mode == KillMode::AtRename) {
            EXPECT_TRUE(moment == KillMoment::MidRename || moment == KillMoment::MidCacheWrite) << describe(moment);
        }
        // Either killed, or it ran to the end before its moment came, and succeeded.
        EXPECT_TRUE(exitCode == 128 + SIGKILL || exitCode == 0) << exitCode << "\n" << readFile(logs.file("out"));
        int temporaries = expectNothingPartial();
        std::cout << "round " << round << ": " << (wasKilled ? "killed " : "ran to the end before ") << kill.describe()
                  << ", " << describe(moment) << ", " << temporaries << " download temporaries left" << std::endl;
        ++moments[static_cast<int>(moment)];
        killed += wasKilled;
        leftTemporaries += temporaries > 0;
    }
    std::cout << rounds << " rounds, " << killed << " killed, " << leftTemporaries
              << " ended with a download temporary in the folder" << std::endl;
    for (int m = 0; m < killMomentCount; ++m)
        std::cout << "  " << moments[m] << "  " << describe(static_cast<KillMoment>(m)) << std::endl;

    TestServer server;
    server.fallback(serveFolder(update.path()));
    ToolRun last = runTool({runegateSyncBin, game.path(), server.url("/")});
    EXPECT_EQ(last.exitCode, 0) << last.out << last.err;
    std::vector<std::string> want{"Runegate.cache", lockFileName, "old-only.txt"};
    for (const auto& f : manifest.Files) {
        EXPECT_TRUE(hasContent(game.file(f.Path), f)) << f.Path;
        want.push_back(f.Path);
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(filesUnder(game.path()), want);
}

// How far the pieces of a big file written in pieces have come, as its record in the staging
// folder says; none while there is no record.
std::optional<std::vector<OutputPiece>> recordedPieces(const std::string& game, const std::string& fileHash,
                                                      std::size_t members) {
    const std::string path = joinPath(game, std::string(stagingPrefix) + fileHash + "/pieces");
    if (!statPath(path)) return std::nullopt;
    return decodeOutputPieces(readFile(path), static_cast<std::uint32_t>(members));
}

// A big file installed fresh comes in pieces, one range each; killed once half of each of the
// first four pieces has arrived, the next run asks for their rests from the member their half
// cut, and for the other pieces whole; nothing partial is ever at the target.
TEST_F(SyncKillTest, KilledInABigFileTheNextRunFetchesTheRest) {
    constexpr std::size_t MB = 1 << 20;
    newVersion = {{"data/huge.pak", noise(66 * MB, 7)}};
    publishNewVersion();
    ASSERT_FALSE(HasFatalFailure());
    const FileEntry huge = manifest.Files.front();
    auto store = decodeStoreDescription(manifest.Store);
    ASSERT_TRUE(store);
    const std::string gzPath = joinPath(update.path(), "files/" + huge.Path + ".gz");
    auto index = decodePackIndex(readFile(joinPath(update.path(), packIndexPath(huge.Hash))), huge.Size, huge.GzSize,
                                 store->params);
    ASSERT_TRUE(index) << index.error().text();
    // Cut for runegate-sync's four transfers. The four fetchers take the first four pieces,
    // each cut at its half; it goes on at the member that the cut falls in.
    const std::vector<OutputPiece> pieces = cutPieces(*index, huge.GzSize, 4);
    ASSERT_GT(pieces.size(), 4u);
    auto endOf = [&](const OutputPiece& p) { return (*index)[p.last - 1].offset + (*index)[p.last - 1].member; };
    std::vector<OutputPiece> halfway = pieces;
    for (std::size_t k = 0; k < 4; ++k) {
        OutputPiece& p = halfway[k];
        const std::int64_t begin = (*index)[p.first].offset, cut = begin + (endOf(p) - begin) / 2;
        while ((*index)[p.next].offset + (*index)[p.next].member <= cut) ++p.next;
    }

    // The first run: half of each range is sent, then nothing, so the fetchers take no more
    // pieces; once that is written, the tool is killed.
    {
        TestServer server;
        server.fallback([&, folder = serveFolder(update.path())](const TestRequest& r, TestConn& conn) {
            if (!asksForGameCopy(r.path)) return folder(r, conn);
            const std::string gz = readFile(gzPath);
            const auto range = requestedRange(r, gz.size());
            if (!range) return conn.respond(500, "a range was expected");
            const std::size_t length = range->second - range->first + 1;
            if (conn.send("HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(length) +
                          "\r\nContent-Range: bytes " + std::to_string(range->first) + "-" +
                          std::to_string(range->second) + "/" + std::to_string(gz.size()) + "\r\n\r\n"))
                conn.send(std::string_view(gz).substr(range->first, length / 2));
            conn.waitUntilStopped(std::chrono::minutes(10));
        });
        ChildProcess child({runegateSyncBin, game.path(), server.url("/")}, logs.file("out"), logs.file("err"));
        for (int i = 0; i < 3000 && recordedPieces(game.path(), huge.Hash, index->size()) != halfway; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        child.kill();
        EXPECT_EQ(child.wait(), 128 + SIGKILL) << readFile(logs.file("out")) << readFile(logs.file("err"));
        std::vector<std::string> asked;
        for (const auto& r : server.requests()) asked.push_back(r.path + " " + r.header("Range"));
        std::sort(asked.begin() + std::min<std::size_t>(asked.size(), 2), asked.end());
        std::vector<std::string> want{"/manifest.json ", "/" + packIndexPath(huge.Copy) + " "};
        for (std::size_t k = 0; k < 4; ++k)
            want.push_back("/" + shardedPath("copies", huge.Copy) + " bytes=" + std::to_string((*index)[pieces[k].first].offset) +
                           "-" + std::to_string(endOf(pieces[k]) - 1));
        std::sort(want.begin() + 2, want.end());
        EXPECT_EQ(asked, want);
    }
    EXPECT_EQ(recordedPieces(game.path(), huge.Hash, index->size()), halfway);
    expectNothingPartial();
    EXPECT_FALSE(std::filesystem::exists(fsPath(game.file(huge.Path))));

    TestServer server;
    server.fallback(serveFolder(update.path()));
    ToolRun second = runTool({runegateSyncBin, game.path(), server.url("/")});
    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_TRUE(hasContent(game.file(huge.Path), huge));
    std::vector<std::string> asked;
    for (const auto& r : server.requests()) asked.push_back(r.path + " " + r.header("Range"));
    std::sort(asked.begin() + std::min<std::size_t>(asked.size(), 2), asked.end());
    std::vector<std::string> want{"/manifest.json ", "/" + packIndexPath(huge.Copy) + " "};
    for (const OutputPiece& p : halfway)
        want.push_back("/" + shardedPath("copies", huge.Copy) + " bytes=" + std::to_string((*index)[p.next].offset) + "-" +
                       std::to_string(endOf(p) - 1));
    std::sort(want.begin() + 2, want.end());
    EXPECT_EQ(asked, want);
    EXPECT_EQ(filesUnder(game.path()), (std::vector<std::string>{"Runegate.cache", lockFileName, huge.Path}));
}

// Killed while it fetched a file, a run leaves its temporary beside it; the next manifest no
// longer names that file, and the next run removes the temporary all the same: the files it
// leaves. The host sends half of the file's gzip copy, and nothing more; once part of the
// temporary is written, the tool is killed.
std::vector<std::string> SyncKillTest::killInAFileThenUnpublishIt(const std::string& rel) {
    const std::string temp = game.file(rel) + std::string(downloadSuffix);
    {
        TestServer server;
        server.fallback([&, folder = serveFolder(update.path())](const TestRequest& r, TestConn& conn) {
            if (!asksForGameCopy(r.path)) return folder(r, conn);
            const std::string gz = readFile(update.path() + r.path);
            if (conn.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(gz.size()) + "\r\n\r\n"))
                conn.send(std::string_view(gz).substr(0, gz.size() / 2));
            conn.waitUntilStopped(std::chrono::minutes(10));
        });
        ChildProcess child({runegateSyncBin, game.path(), server.url("/")}, logs.file("out"), logs.file("err"));
        auto written = [&] {
            auto info = statPath(temp);
            return info && info->size > 0;
        };
        for (int i = 0; i < 3000 && !written(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        child.kill();
        EXPECT_EQ(child.wait(), 128 + SIGKILL);
    }
    EXPECT_TRUE(std::filesystem::exists(fsPath(temp)));

    std::filesystem::remove(fsPath(source.file(rel)));
    newVersion = {{"readme.txt", "the file is gone"}};
    publishNewVersion();
    TestServer server;
    server.fallback(serveFolder(update.path()));
    ToolRun next = runTool({runegateSyncBin, game.path(), server.url("/")});
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    return filesUnder(game.path());
}

// A big file patched from its old copy: the host ignores the range asked and sends the whole
// copy. The old copy stays, as any file the manifest doesn't name; the temporary goes.
TEST_F(SyncKillTest, ATemporaryLeftForAPackNoLongerPublishedGoesInTheNextRun) {
    constexpr std::size_t MB = 1 << 20;
    const std::string old = noise(3 * MB, 11);
    newVersion = {{"data/big.pak", old.substr(0, MB) + noise(MB, 12) + old.substr(2 * MB)}};
    publishNewVersion();
    ASSERT_FALSE(HasFatalFailure());
    writeFile(game.file("data/big.pak"), old);
    EXPECT_EQ(killInAFileThenUnpublishIt("data/big.pak"),
              (std::vector<std::string>{"Runegate.cache", lockFileName, "data/big.pak", "readme.txt"}));
}

// A file below the packs' threshold, fetched whole into a folder that lacked it.
TEST_F(SyncKillTest, ATemporaryLeftForAFileNoLongerPublishedGoesInTheNextRun) {
    newVersion = {{"Maps/big.unr", noise(900 * 1024, 13)}};
    publishNewVersion();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(killInAFileThenUnpublishIt("Maps/big.unr"),
              (std::vector<std::string>{"Runegate.cache", lockFileName, "readme.txt"}));
}

}  // namespace
}  // namespace runegate
