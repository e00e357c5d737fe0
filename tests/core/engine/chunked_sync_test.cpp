#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "core/engine/chunk_staging.h"
#include "core/engine/side_files.h"
#include "core/platform/fs.h"
#include "core/store/chunk_verify.h"
#include "core/store/chunk_index.h"
#include "core/store/store_description.h"
#include "support/noise.h"
#include "support/string_reader.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

constexpr std::size_t MiB = 1 << 20;

// The objects of a chunk store for one file version: its index and its chunks, by path.
std::map<std::string, std::string> storeObjects(const std::string& content) {
    std::map<std::string, std::string> objects;
    std::vector<ChunkRef> refs;
    StringReader source(content);
    auto ok = forEachChunk(source, ChunkParams{}, [&](std::span<const char> chunk) -> Status {
        std::string stored = encodeChunk(chunk, 6);
        ChunkRef ref{sha256Hex(std::string(chunk.data(), chunk.size())), static_cast<std::uint32_t>(chunk.size()),
                     static_cast<std::uint32_t>(stored.size())};
        objects[chunkPath(ref.hash)] = std::move(stored);
        refs.push_back(ref);
        return {};
    });
    EXPECT_TRUE(ok);
    objects[indexPath(sha256Hex(content))] = encodeIndex(static_cast<std::int64_t>(content.size()), refs);
    return objects;
}

// What may go wrong in the store.
enum class Damage { None, ChunkDeleted, ChunkWrongBytes, IndexGarbage, ChunkWrongAndGzipBroken };

class ChunkedSyncTest : public ::testing::Test, protected UpdateFixture {
protected:
    Context ctx = Context::background();
    std::atomic<std::int64_t> served{0};  // body bytes of every store object and gzip copy sent
    std::vector<Progress> reports;

    void SetUp() override {
        engine->OnProgress = [this](const Progress& p) { reports.push_back(p); };
        engine->RetryWait = [](std::chrono::seconds) {};
    }

    void serve(const std::string& path, std::string body) {
        server.route("/update/" + path, [this, body = std::move(body)](const TestRequest&, TestConn& conn) {
            served += static_cast<std::int64_t>(body.size());
            conn.respond(200, body);
        });
    }

    // Publishes content at rel with its gzip copy and its store objects, one of them damaged.
    FileEntry publishStored(const std::string& rel, const std::string& content, Damage damage, std::size_t damagedAt) {
        FileEntry entry = publish(rel, content);
        std::string gz = gzipBytes(content);
        if (damage == Damage::ChunkWrongAndGzipBroken) gz[gz.size() / 2] ^= 0x55;
        serve("files/" + rel + ".gz", gz);
        auto objects = storeObjects(content);
        // The chunk that holds the byte at damagedAt, which the cases that damage it need.
        auto index = decodeIndex(objects.at(indexPath(entry.Hash)), entry.Size, ChunkParams{});
        std::size_t end = 0, i = 0;
        while ((end += index->at(i).length) <= damagedAt) ++i;
        const std::string middle = chunkPath(index->at(i).hash);
        for (auto& [path, bytes] : objects) {
            if (path == middle && damage == Damage::ChunkDeleted) {  // routes of earlier cases stay: answer 404
                server.route("/update/" + path, respondWith(404, "not found"));
                continue;
            }
            if (path == middle && (damage == Damage::ChunkWrongBytes || damage == Damage::ChunkWrongAndGzipBroken))
                bytes = encodeChunk(noise(bytes.size(), 3), 6).substr(0, bytes.size());
            if (path == indexPath(entry.Hash) && damage == Damage::IndexGarbage) bytes = noise(bytes.size(), 4);
            serve(path, bytes);
        }
        return entry;
    }

    SyncResult run(const FileEntry& entry, bool full) {
        reports.clear();
        served = 0;
        Manifest m;
        m.Files = {entry};
        m.Store = encodeStoreDescription(StoreDescription{});
        return engine->Sync(ctx, m, full);
    }
};

std::string withInsert(const std::string& s, std::size_t at, const std::string& what) {
    return s.substr(0, at) + what + s.substr(at);
}

TEST_F(ChunkedSyncTest, PatchesThroughTheStoreOrFallsBackToTheGzipCopy) {
    const std::string old = noise(4 * MiB, 1);
    std::string inPlace = old;
    inPlace.replace(2 * MiB, 100, noise(100, 2));
    std::string damagedLocal = old;
    damagedLocal[3 * MiB + 5] ^= 1;
    const std::int64_t gzSize = static_cast<std::int64_t>(gzipBytes(old).size());
    const std::int64_t small = 600 * 1024;  // a few chunks and the index

    struct Case {
        const char* name;
        std::optional<std::string> local;  // the player's copy; none: missing
        std::string wanted;
        Damage damage;
        std::int64_t mostBytes;  // fetched, every request together
        bool wholeCopy;          // whether the gzip copy is fetched
        bool full = false;
        bool fails = false;
    };
    const Case cases[] = {
        {"in-place edit", old, inPlace, Damage::None, small, false},
        {"insertion shifts the rest", old, withInsert(old, MiB, noise(5000, 5)), Damage::None, small, false},
        {"deletion shifts the rest", old, old.substr(0, 3 * MiB) + old.substr(3 * MiB + 7777), Damage::None, small,
         false},
        {"reorder and append", old, old.substr(MiB, MiB) + old.substr(0, MiB) + old.substr(2 * MiB) + noise(100000, 6),
         Damage::None, small + 100000, false},
        {"local copy truncated", old.substr(0, 2 * MiB), old, Damage::None, 2 * MiB + small, false},
        {"local copy missing", std::nullopt, old, Damage::None, gzSize + small, true},
        {"full check repairs a damaged copy", damagedLocal, old, Damage::None, small, false, true},
        {"a chunk missing from the store", old, inPlace, Damage::ChunkDeleted, gzSize + small, true},
        {"a chunk with wrong bytes", old, inPlace, Damage::ChunkWrongBytes, gzSize + small, true},
        {"an index of garbage", old, inPlace, Damage::IndexGarbage, gzSize + small, true},
        {"a wrong chunk and a broken gzip copy", old, inPlace, Damage::ChunkWrongAndGzipBroken, 3 * (gzSize + small),
         true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = game.file("data/archive.pak");
        std::filesystem::remove_all(fsPath(game.file("data")));
        std::filesystem::remove(fsPath(game.file("Runegate.cache")));
        std::filesystem::create_directories(fsPath(game.file("data")));
        if (c.local) writeFile(target, *c.local);
        FileEntry entry = publishStored("data/archive.pak", c.wanted, c.damage, 2 * MiB);
        const std::size_t requestsBefore = server.requests().size();

        SyncResult result = run(entry, c.full);
        EXPECT_LE(served.load(), c.mostBytes);
        const auto requests = server.requests();
        const bool gzFetched = std::any_of(requests.begin() + requestsBefore, requests.end(),
                                           [](const TestRequest& r) { return r.path.ends_with(".gz"); });
        EXPECT_EQ(gzFetched, c.wholeCopy);
        if (c.fails) {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(readFile(target), *c.local);  // the old copy, untouched
        } else {
            ASSERT_FALSE(result.error) << result.error->text();
            EXPECT_TRUE(readFile(target) == c.wanted);
        }
        std::vector<std::string> names;  // no temporary file left
        for (const auto& e : std::filesystem::directory_iterator(fsPath(game.file("data"))))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"archive.pak"});
        // The file bar's total is what this file really transfers.
        std::optional<Progress> last;
        for (const Progress& p : reports)
            if (p.Status.starts_with("Downloading")) last = p;
        ASSERT_TRUE(last);
        if (!c.fails) {
            EXPECT_EQ(last->FileDone, last->FileTotal);
        }
        if (c.mostBytes == small) {
            EXPECT_LT(last->FileTotal, gzSize / 5);
        }
    }
}


// Chunk sizes that would make the player hold more than the engine's bound are no store: the
// file comes from its gzip copy, and its index is never asked for.
TEST_F(ChunkedSyncTest, AStoreOutsideTheEnginesBoundsIsNoStore) {
    const std::string old = noise(2 * MiB, 21);
    std::string wanted = old;
    wanted.replace(MiB, 100, noise(100, 22));
    for (const char* store : {"gear1 min=64 avg=128 max=256 threshold=1048576",
                              "gear1 min=16384 avg=65536 max=16777216 threshold=1048576"}) {
        SCOPED_TRACE(store);
        writeFile(game.file("data/archive.pak"), old);
        const FileEntry entry = publishStored("data/archive.pak", wanted, Damage::None, 0);
        const std::size_t requestsBefore = server.requests().size();
        Manifest m;
        m.Files = {entry};
        m.Store = store;
        SyncResult result = engine->Sync(ctx, m, false);
        ASSERT_FALSE(result.error) << result.error->text();
        EXPECT_TRUE(readFile(game.file("data/archive.pak")) == wanted);
        const auto requests = server.requests();
        EXPECT_TRUE(std::none_of(requests.begin() + requestsBefore, requests.end(),
                                 [](const TestRequest& r) { return r.path.find("/indexes/") != std::string::npos; }));
    }
}


// The missing chunks of a file are fetched several at once, beside other files' downloads, with
// never more requests in flight than Transfers; one transfer asks for the index, then the chunks
// one after another in the file's order, then the next file, as always.
TEST_F(ChunkedSyncTest, ChunksInFlightTogetherWithinTheTransfers) {
    const std::string old = noise(4 * MiB, 31);
    std::string wanted = old;
    wanted.replace(MiB, 2 * MiB, noise(2 * MiB, 32));  // about thirty new chunks
    const std::string target = game.file("data/archive.pak");
    std::vector<FileEntry> files{publishStored("data/archive.pak", wanted, Damage::None, 0)};
    std::map<std::string, std::string> answers = storeObjects(wanted);
    for (unsigned k = 0; k < 4; ++k) {
        const std::string content = noise(30000, 40 + k);
        files.push_back(publish("small/f" + std::to_string(k), content));
        answers["files/" + files.back().Path + ".gz"] = gzipBytes(content);
    }
    // Each answer is held a little so that requests in flight overlap, the small files' longer so
    // that they are in flight beside the chunks; counted while held.
    std::atomic<int> inFlight{0}, peak{0}, chunksInFlight{0}, chunkPeak{0};
    auto raise = [](std::atomic<int>& now, std::atomic<int>& top) {
        for (int n = ++now, seen = top; n > seen && !top.compare_exchange_weak(seen, n);) {
        }
    };
    for (const auto& [path, body] : answers) {
        const bool chunk = path.starts_with("chunks/");
        server.route("/update/" + path, [&, path, chunk, body](const TestRequest&, TestConn& conn) {
            raise(inFlight, peak);
            if (chunk) raise(chunksInFlight, chunkPeak);
            conn.waitUntilStopped(std::chrono::milliseconds(path.starts_with("files/") ? 100 : 10));
            if (chunk) --chunksInFlight;
            --inFlight;
            conn.respond(200, body);
        });
    }
    // What one transfer asks for: the index, the chunks that the old copy lacks in order, the rest.
    std::set<std::string> oldChunks;
    for (const auto& [path, body] : storeObjects(old)) oldChunks.insert(path);
    std::vector<std::string> oneByOne{"/update/" + indexPath(files[0].Hash)};
    auto index = decodeIndex(answers.at(indexPath(files[0].Hash)), files[0].Size, ChunkParams{});
    ASSERT_TRUE(index);
    for (const ChunkRef& c : *index)
        if (!oldChunks.contains(chunkPath(c.hash))) oneByOne.push_back("/update/" + chunkPath(c.hash));
    ASSERT_GT(oneByOne.size(), 20u);
    for (std::size_t k = 1; k < files.size(); ++k)
        oneByOne.push_back("/update/files/" + files[k].Path + ".gz?h=" + files[k].Hash.substr(0, 12));

    for (unsigned transfers : {1u, 3u}) {
        SCOPED_TRACE("transfers " + std::to_string(transfers));
        writeFile(target, old);
        for (std::size_t k = 1; k < files.size(); ++k) std::filesystem::remove(fsPath(game.file(files[k].Path)));
        peak = 0;
        chunkPeak = 0;
        engine->Transfers = transfers;
        reports.clear();
        const std::size_t requestsBefore = server.requests().size();
        const std::size_t connectionsBefore = server.connectionsAccepted();
        Manifest m;
        m.Files = files;
        m.Store = encodeStoreDescription(StoreDescription{});
        SyncResult result = engine->Sync(ctx, m, false);
        ASSERT_FALSE(result.error) << result.error->text();
        for (const FileEntry& f : files) EXPECT_EQ(sha256Hex(readFile(game.file(f.Path))), f.Hash) << f.Path;

        EXPECT_LE(peak.load(), static_cast<int>(transfers));
        EXPECT_LE(server.connectionsAccepted() - connectionsBefore, transfers);  // kept for the next request
        std::vector<std::string> asked;
        const auto requests = server.requests();
        for (std::size_t i = requestsBefore; i < requests.size(); ++i) asked.push_back(requests[i].target);
        if (transfers == 1) {
            EXPECT_EQ(asked, oneByOne);
            EXPECT_EQ(chunkPeak.load(), 1);
        } else {
            std::sort(asked.begin(), asked.end());
            std::vector<std::string> each = oneByOne;
            std::sort(each.begin(), each.end());
            EXPECT_EQ(asked, each);  // every chunk asked for once
            EXPECT_GE(chunkPeak.load(), 2);
        }
        // The file bar shows what the big file transfers; the overall bar only moves forward.
        std::int64_t lastAll = 0, bigTotal = 0, bigDone = 0;
        for (const Progress& p : reports) {
            if (!p.Status.starts_with("Downloading")) continue;
            EXPECT_GE(p.AllDone, lastAll);
            lastAll = p.AllDone;
            if (p.FileName != files[0].Path) continue;
            bigTotal = p.FileTotal;
            bigDone = p.FileDone;
        }
        EXPECT_LT(bigTotal, files[0].GzSize * 3 / 4);
        EXPECT_EQ(bigDone, bigTotal);
    }
}

// A network lost in the middle of a file: the chunks that arrived are staged in the game
// folder, and neither the run's own retries nor the next run fetch them again.
TEST_F(ChunkedSyncTest, ResumesWithTheChunksThatArrived) {
    const std::string old = noise(4 * MiB, 21);
    std::string wanted = old;
    wanted.replace(MiB, 1536 * 1024, noise(1536 * 1024, 22));  // about two dozen new chunks
    const std::string target = game.file("data/archive.pak");
    writeFile(target, old);
    FileEntry entry = publishStored("data/archive.pak", wanted, Damage::None, 0);

    // The first run: six chunks arrive, then the network is gone, the gzip copy included.
    std::mutex mu;
    std::map<std::string, int> delivered;  // chunk path -> times sent whole
    bool networkUp = false;
    int budget = 6;
    int gzSent = 0;
    auto objects = storeObjects(wanted);
    for (const auto& [path, bytes] : objects) {
        if (!path.starts_with("chunks/")) continue;
        server.route("/update/" + path, [&, path, bytes](const TestRequest&, TestConn& conn) {
            std::lock_guard lock(mu);
            if (!networkUp && budget-- <= 0) return conn.close();
            ++delivered[path];
            conn.respond(200, bytes);
        });
    }
    server.route("/update/files/data/archive.pak.gz", [&](const TestRequest&, TestConn& conn) {
        std::lock_guard lock(mu);
        if (!networkUp) return conn.close();
        ++gzSent;
        conn.respond(200, gzipBytes(wanted));
    });

    // Left from a file version that the manifest no longer names: gone when a run starts.
    const std::string staging = game.file(std::string(stagingFolderName));
    const std::string stale = joinPath(staging, std::string(64, 'a'));
    writeFile(joinPath(stale, std::string(64, 'b')), "old chunk");

    SyncResult first = run(entry, false);
    ASSERT_TRUE(first.error);
    EXPECT_EQ(readFile(target), old);
    std::size_t staged = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(fsPath(staging))) {
        if (!e.is_regular_file()) continue;
        const auto rel = std::filesystem::relative(e.path(), fsPath(game.path())).generic_string();
        EXPECT_TRUE(rel.starts_with(std::string(stagingFolderName) + "/" + entry.Hash + "/")) << rel;
        EXPECT_TRUE(isLauncherFile(rel, false)) << rel;
        staged += isStoreHash(e.path().filename().string());  // chunks, not the note of their target
    }
    EXPECT_EQ(staged, 6u);
    EXPECT_FALSE(std::filesystem::exists(fsPath(stale)));

    {
        std::lock_guard lock(mu);
        networkUp = true;
    }
    SyncResult second = run(entry, false);
    ASSERT_FALSE(second.error) << second.error->text();
    EXPECT_TRUE(readFile(target) == wanted);
    std::lock_guard lock(mu);
    EXPECT_GT(delivered.size(), 15u);
    for (const auto& [path, times] : delivered) EXPECT_EQ(times, 1) << path;  // no chunk sent twice
    EXPECT_EQ(gzSent, 0);
    EXPECT_FALSE(std::filesystem::exists(fsPath(game.file(std::string(stagingFolderName)))));
}

}  // namespace
}  // namespace runegate
