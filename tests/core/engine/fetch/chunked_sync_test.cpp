#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "core/engine/placing/chunk_staging.h"
#include "core/engine/fetch/pack_patch.h"
#include "core/engine/fetch/split_copy.h"
#include "core/platform/fs.h"
#include "core/store/store_description.h"
#include "support/noise.h"
#include "support/pack.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

constexpr std::size_t MiB = 1 << 20;

// How the host answers requests for the pack's gzip copy.
enum class Host {
    Ranges,              // a range as asked (206), anything else whole (200)
    IgnoresRanges,       // always the whole copy (200)
    WrongRange,          // 206 with the range one byte off
    DamagedParts,        // ranges from a copy with a damaged byte, the whole copy as it is
    DamagedEverywhere,   // the same damaged copy, ranges and whole
    IndexGarbage,        // the index replaced with noise
    IndexMissing,        // no index (404)
};

// What a run asked of the host.
struct Asked {
    int index = 0;
    int ranges = 0;  // requests for a range of the gzip copy
    int whole = 0;   // requests for all of it
    std::int64_t bytes = 0;  // body bytes sent, every request together
};

class ChunkedSyncTest : public ::testing::Test, protected UpdateFixture {
protected:
    Context ctx = Context::background();
    std::mutex mu;
    Asked asked;
    std::vector<Progress> reports;
    std::atomic<int> retries{0};  // waits after failed attempts

    void SetUp() override {
        engine->OnProgress = [this](const Progress& p) { reports.push_back(p); };
        engine->RetryWait = [this](std::chrono::seconds) { ++retries; };
    }

    // Publishes content at rel as a pack with its index, answered as host says.
    FileEntry publishPack(const std::string& rel, const std::string& content, Host host, std::size_t damagedAt = 0) {
        const Pack pack = makePack(content);
        FileEntry entry{rel, static_cast<std::int64_t>(content.size()), sha256Hex(content),
                        static_cast<std::int64_t>(pack.gz.size())};
        std::string damaged = pack.gz;
        damaged[damagedAt] ^= 0x55;
        server.route("/update/files/" + rel + ".gz", [this, pack, damaged, host](const TestRequest& r, TestConn& conn) {
            const auto range = requestedRange(r, pack.gz.size());
            const bool partial = range && host != Host::IgnoresRanges;
            const std::string& body =
                host == Host::DamagedEverywhere || (partial && host == Host::DamagedParts) ? damaged : pack.gz;
            std::lock_guard lock(mu);
            ++(r.header("Range").empty() ? asked.whole : asked.ranges);
            if (!partial) {
                asked.bytes += static_cast<std::int64_t>(body.size());
                return conn.respond(200, body);
            }
            const std::size_t first = range->first + (host == Host::WrongRange ? 1 : 0);
            const std::string part = body.substr(first, range->second - first + 1);
            asked.bytes += static_cast<std::int64_t>(part.size());
            conn.respond(206, part,
                         {{"Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(range->second) +
                                                "/" + std::to_string(body.size())}});
        });
        const std::string index = host == Host::IndexGarbage ? noise(pack.index.size(), 4) : pack.index;
        server.route("/update/" + packIndexPath(entry.Hash), [this, index, host](const TestRequest&, TestConn& conn) {
            std::lock_guard lock(mu);
            ++asked.index;
            if (host == Host::IndexMissing) return conn.respond(404, "not found");
            asked.bytes += static_cast<std::int64_t>(index.size());
            conn.respond(200, index);
        });
        return entry;
    }

    SyncResult run(const std::vector<FileEntry>& files, bool full = false) {
        reports.clear();
        retries = 0;
        {
            std::lock_guard lock(mu);
            asked = {};
        }
        Manifest m;
        m.Files = files;
        m.Store = encodeStoreDescription(StoreDescription{});
        return engine->Sync(ctx, m, full);
    }

    // The names in the game folder's data/ folder: the file, never a temporary beside it.
    std::vector<std::string> namesInData() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(fsPath(game.file("data"))))
            names.push_back(e.path().filename().string());
        return names;
    }
};

std::string withInsert(const std::string& s, std::size_t at, const std::string& what) {
    return s.substr(0, at) + what + s.substr(at);
}

// The middle of the first member of wanted's pack whose chunk old's pack lacks.
std::size_t middleOfFirstNewMember(const std::string& old, const std::string& wanted) {
    const Pack before = makePack(old), after = makePack(wanted);
    for (const PackChunk& c : after.chunks) {
        if (std::none_of(before.chunks.begin(), before.chunks.end(), [&](const PackChunk& o) { return o.hash == c.hash; }))
            return static_cast<std::size_t>(c.offset + c.member / 2);
    }
    return 0;
}

TEST_F(ChunkedSyncTest, PatchesByRunsOrFallsBackToTheWholeCopy) {
    const std::string old = noise(4 * MiB, 1);
    std::string inPlace = old;
    inPlace.replace(2 * MiB, 100, noise(100, 2));
    std::string damagedLocal = old;
    damagedLocal[3 * MiB + 5] ^= 1;
    const std::int64_t gzSize = static_cast<std::int64_t>(makePack(old).gz.size());
    const std::int64_t few = 1200 * 1024;  // the index and a few chunks, at most a run's merged gap
    const std::size_t damagedAt = middleOfFirstNewMember(old, inPlace);

    struct Case {
        const char* name;
        std::optional<std::string> local;  // the player's copy; none: missing
        std::string wanted;
        Host host;
        Asked most;  // every count at most this, bytes too
        Asked least;
        bool full = false;
        bool fails = false;
    };
    const Case cases[] = {
        {"in-place edit", old, inPlace, Host::Ranges, {1, 1, 0, few}, {1, 1, 0, 0}},
        {"insertion shifts the rest", old, withInsert(old, MiB, noise(5000, 5)), Host::Ranges, {1, 2, 0, few}, {1, 1, 0, 0}},
        {"deletion shifts the rest", old, old.substr(0, 3 * MiB) + old.substr(3 * MiB + 7777), Host::Ranges,
         {1, 2, 0, few}, {1, 1, 0, 0}},
        {"local copy truncated", old.substr(0, 2 * MiB), old, Host::Ranges, {1, 1, 0, 2 * MiB + few}, {1, 1, 0, 0}},
        {"full check repairs a damaged copy", damagedLocal, old, Host::Ranges, {1, 1, 0, few}, {1, 1, 0, 0}, true},
        {"local copy missing: one request, no index", std::nullopt, old, Host::Ranges, {0, 0, 1, gzSize}, {0, 0, 1, gzSize}},
        {"a host that ignores ranges", old, inPlace, Host::IgnoresRanges, {1, 1, 0, gzSize + few}, {1, 1, 0, gzSize}},
        {"a wrong Content-Range", old, inPlace, Host::WrongRange, {1, 1, 1, gzSize + few}, {1, 1, 1, gzSize}},
        {"a damaged member", old, inPlace, Host::DamagedParts, {1, 1, 1, gzSize + few}, {1, 1, 1, gzSize}},
        {"an index of garbage", old, inPlace, Host::IndexGarbage, {1, 0, 1, gzSize + few}, {1, 0, 1, gzSize}},
        {"no index", old, inPlace, Host::IndexMissing, {1, 0, 1, gzSize}, {1, 0, 1, gzSize}},
        {"a damaged member and a damaged whole copy", old, inPlace, Host::DamagedEverywhere, {3, 3, 3, 3 * (gzSize + few)},
         {3, 3, 3, 3 * gzSize}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = game.file("data/archive.pak");
        std::filesystem::remove_all(fsPath(game.file("data")));
        std::filesystem::remove(fsPath(game.file("Runegate.cache")));
        std::filesystem::create_directories(fsPath(game.file("data")));
        if (c.local) writeFile(target, *c.local);
        const FileEntry entry = publishPack("data/archive.pak", c.wanted, c.host, damagedAt);

        SyncResult result = run({entry}, c.full);
        EXPECT_EQ(retries.load(), c.fails ? 2 : 0);  // a fallback is taken in the same attempt
        {
            std::lock_guard lock(mu);
            EXPECT_LE(asked.index, c.most.index);
            EXPECT_GE(asked.index, c.least.index);
            EXPECT_LE(asked.ranges, c.most.ranges);
            EXPECT_GE(asked.ranges, c.least.ranges);
            EXPECT_LE(asked.whole, c.most.whole);
            EXPECT_GE(asked.whole, c.least.whole);
            EXPECT_LE(asked.bytes, c.most.bytes);
            EXPECT_GE(asked.bytes, c.least.bytes);
        }
        if (c.fails) {
            ASSERT_TRUE(result.error);
            EXPECT_NE(result.error->text().find("data/archive.pak"), std::string::npos) << result.error->text();
            EXPECT_EQ(readFile(target), *c.local);  // the old copy, untouched
        } else {
            ASSERT_FALSE(result.error) << result.error->text();
            EXPECT_TRUE(readFile(target) == c.wanted);
            EXPECT_FALSE(std::filesystem::exists(fsPath(game.file(std::string(stagingFolderName)))));
        }
        EXPECT_EQ(namesInData(), std::vector<std::string>{"archive.pak"});
        // The file bar's total is what this file really transfers.
        std::optional<Progress> last;
        for (const Progress& p : reports)
            if (p.Status.starts_with("Downloading")) last = p;
        ASSERT_TRUE(last);
        if (!c.fails) {
            EXPECT_EQ(last->FileDone, last->FileTotal);
        }
        if (c.most.bytes == few) {
            EXPECT_LT(last->FileTotal, gzSize / 3);
        }
    }
}

// A big file with no local copy is one request; cut off, its next attempt, or the next run,
// goes on from the end of the last whole member that arrived, whatever the host then answers.
// A request for the big file's copy, as the host saw it: where it began and ended.
struct Asked66 {
    std::size_t first = 0;
    std::size_t last = 0;
    bool ranged = false;
};

// A fresh big file comes in pieces over the run's spare connections. Fetched on one connection
// (one piece) and cut off, it fails the run once the line stays down; the next run, with its
// four connections, asks for the rest alone, from the member the cut fell in. A host that
// won't answer the rest as asked gets asked for the whole copy.
TEST_F(ChunkedSyncTest, AFreshBigFileComesInPiecesAndGoesOnFromItsOutput) {
    const std::string content = noise(66 * MiB, 51);
    const Pack pack = makePack(content, {}, 1);
    const FileEntry entry{"data/huge.pak", static_cast<std::int64_t>(content.size()), sha256Hex(content),
                          static_cast<std::int64_t>(pack.gz.size())};
    // Cut for the run's four transfers: the worker's connection and three spare.
    const std::vector<OutputPiece> pieces = cutPieces(pack.chunks, entry.GzSize, 4);
    ASSERT_GT(pieces.size(), 4u);
    const std::size_t cut = 20 * MiB + 12345;
    enum class Line { Up, CutOnce, Down };
    enum class Rest { Asked, Ignored, WrongRange };
    Line line = Line::Up;
    Rest rest = Rest::Asked;
    std::vector<Asked66> asked66;
    server.route("/update/" + packIndexPath(entry.Hash), respondWith(200, pack.index));
    server.route("/update/files/data/huge.pak.gz", [&](const TestRequest& r, TestConn& conn) {
        auto range = requestedRange(r, pack.gz.size());
        const std::size_t first = range ? range->first : 0, last = range ? range->second : pack.gz.size() - 1;
        std::unique_lock lock(mu);
        asked66.push_back({first, last, range.has_value()});
        if (line == Line::Down) return conn.close();
        const bool cutHere = line == Line::CutOnce;
        if (cutHere) line = Line::Down;
        const Rest answer = rest;
        lock.unlock();
        if (cutHere) {
            if (conn.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(pack.gz.size()) + "\r\n\r\n"))
                conn.send(std::string_view(pack.gz).substr(0, cut));
            return conn.close();
        }
        if (!range || answer == Rest::Ignored) return conn.respond(200, pack.gz);
        const std::size_t from = first + (answer == Rest::WrongRange ? 1 : 0);
        conn.respond(206, std::string_view(pack.gz).substr(from, last - from + 1),
                     {{"Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(last) + "/" +
                                            std::to_string(pack.gz.size())}});
    });
    const std::string target = game.file(entry.Path);
    auto askedNow = [&] {
        std::lock_guard lock(mu);
        return std::exchange(asked66, {});
    };

    SyncResult fresh = run({entry});
    ASSERT_FALSE(fresh.error) << fresh.error->text();
    EXPECT_TRUE(readFile(target) == content);
    auto asked = askedNow();
    std::sort(asked.begin(), asked.end(), [](const Asked66& a, const Asked66& b) { return a.first < b.first; });
    ASSERT_EQ(asked.size(), pieces.size());
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const PackChunk& end = pack.chunks[pieces[k].last - 1];
        EXPECT_EQ(asked[k].first, static_cast<std::size_t>(pack.chunks[pieces[k].first].offset));
        EXPECT_EQ(asked[k].last, static_cast<std::size_t>(end.offset + end.member - 1));
    }
    EXPECT_FALSE(std::filesystem::exists(fsPath(game.file(std::string(stagingFolderName)))));

    for (Rest then : {Rest::Asked, Rest::Ignored, Rest::WrongRange}) {
        SCOPED_TRACE(static_cast<int>(then));
        std::filesystem::remove_all(fsPath(game.file("data")));
        std::filesystem::remove(fsPath(game.file("Runegate.cache")));
        {
            std::lock_guard lock(mu);
            line = Line::CutOnce;
            rest = then;
        }
        engine->Transfers = 1;
        SyncResult cutOff = run({entry});
        engine->Transfers = 4;
        ASSERT_TRUE(cutOff.error);
        EXPECT_NE(cutOff.error->text().find(entry.Path), std::string::npos) << cutOff.error->text();
        EXPECT_EQ(namesInData(), std::vector<std::string>{});  // nothing partial, no temporary
        (void)askedNow();

        {
            std::lock_guard lock(mu);
            line = Line::Up;
        }
        SyncResult resumed = run({entry});
        ASSERT_FALSE(resumed.error) << resumed.error->text();
        EXPECT_EQ(retries.load(), 0);
        EXPECT_TRUE(readFile(target) == content);
        EXPECT_FALSE(std::filesystem::exists(fsPath(game.file(std::string(stagingFolderName)))));
        asked = askedNow();
        // From the member the cut fell in, to the end; nothing before it is asked again.
        const auto member = std::find_if(pack.chunks.begin(), pack.chunks.end(), [&](const PackChunk& c) {
            return static_cast<std::size_t>(c.offset + c.member) > cut;
        });
        ASSERT_NE(member, pack.chunks.end());
        ASSERT_EQ(asked.size(), then == Rest::Asked ? 1u : 2u);
        EXPECT_TRUE(asked[0].ranged);
        EXPECT_EQ(asked[0].first, static_cast<std::size_t>(member->offset));
        EXPECT_EQ(asked[0].last, pack.gz.size() - 1);
        if (then != Rest::Asked) {
            EXPECT_FALSE(asked[1].ranged);  // the rest refused: the whole copy
        }
    }
}

// Transfers bound the connections a big file's pieces take: with 1, one request for the whole
// copy; with 4 and nothing else to fetch, four pieces in flight at once.
TEST_F(ChunkedSyncTest, AFreshBigFileTakesTheSpareConnectionsOnly) {
    const std::string content = noise(66 * MiB, 52);
    const Pack pack = makePack(content, {}, 1);
    const FileEntry entry{"data/huge.pak", static_cast<std::int64_t>(content.size()), sha256Hex(content),
                          static_cast<std::int64_t>(pack.gz.size())};
    std::condition_variable arrived;
    int inFlight = 0, peak = 0, waitFor = 1;
    auto ranges = servingRanges(pack.gz);
    server.route("/update/" + packIndexPath(entry.Hash), respondWith(200, pack.index));
    server.route("/update/files/data/huge.pak.gz", [&](const TestRequest& r, TestConn& conn) {
        {
            // Each answer waits until as many requests as expected are in, bounded so that a
            // failure shows as a count rather than a hang.
            std::unique_lock lock(mu);
            peak = std::max(peak, ++inFlight);
            arrived.notify_all();
            arrived.wait_for(lock, std::chrono::seconds(10), [&] { return peak >= waitFor; });
        }
        ranges(r, conn);
        std::lock_guard lock(mu);
        --inFlight;
    });
    for (unsigned transfers : {1u, 4u}) {
        SCOPED_TRACE("transfers " + std::to_string(transfers));
        std::filesystem::remove_all(fsPath(game.file("data")));
        {
            std::lock_guard lock(mu);
            peak = 0;
            waitFor = static_cast<int>(transfers);
        }
        engine->Transfers = transfers;
        const std::size_t before = server.requests().size();
        SyncResult result = run({entry});
        ASSERT_FALSE(result.error) << result.error->text();
        EXPECT_TRUE(readFile(game.file(entry.Path)) == content);
        std::vector<std::string> copies;
        const auto requests = server.requests();
        for (std::size_t i = before; i < requests.size(); ++i)
            if (requests[i].path.ends_with(".gz")) copies.push_back(requests[i].header("Range"));
        std::lock_guard lock(mu);
        EXPECT_EQ(peak, static_cast<int>(transfers));
        if (transfers == 1) {
            EXPECT_EQ(copies, std::vector<std::string>{""});  // one request, as a plain copy
        } else {
            EXPECT_EQ(copies.size(), cutPieces(pack.chunks, entry.GzSize, transfers).size());
        }
    }
}

// Pieces lie end to end over every member, long ones first: each at most its share of what is
// left, the fetchers' first pieces growing so that they end apart, none but the last shorter
// than 4 MiB, never more than a record holds; one fetcher gets one piece.
TEST(CutPiecesTest, LongPiecesFirstShortOnesLast) {
    constexpr std::int64_t least = 4 << 20;
    struct Case {
        const char* what;
        std::uint32_t members;
        std::uint32_t memberBytes;
        unsigned fetchers;
    } cases[] = {
        {"1 GiB's copy, four fetchers", 9000, 68000, 4},
        {"the same, eight", 9000, 68000, 8},
        {"two", 9000, 68000, 2},
        {"a copy of a few pieces", 300, 60000, 4},
        {"a copy smaller than a piece", 20, 60000, 4},
        {"8 GiB's copy: more than a record holds", 131072, 65536, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PackChunk> chunks;
        std::int64_t at = 0;
        for (std::uint32_t i = 0; i < c.members; ++i) {
            const std::uint32_t member = c.memberBytes - 500 + (i * 7919) % 1000;  // uneven, fixed
            chunks.push_back({"", member * 2, at, member});
            at += member;
        }
        const auto pieces = cutPieces(chunks, at, c.fetchers);
        ASSERT_FALSE(pieces.empty());
        EXPECT_LE(pieces.size(), 64u);
        std::uint32_t end = 0;
        std::int64_t before = 0;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const OutputPiece& p = pieces[k];
            EXPECT_EQ(p.first, end);
            EXPECT_EQ(p.next, p.first);
            ASSERT_GT(p.last, p.first);
            const std::int64_t begin = chunks[p.first].offset;
            const std::int64_t bytes = chunks[p.last - 1].offset + chunks[p.last - 1].member - begin;
            if (k + 1 < pieces.size()) {
                EXPECT_GE(bytes, least) << k;
                // A share of what is left, the fetchers' first pieces 2(k+1)/(fetchers+1) of
                // one, give or take the member that crosses it.
                std::int64_t share = (at - begin) / (2 * c.fetchers);
                if (k < c.fetchers) share = share * 2 * static_cast<std::int64_t>(k + 1) / (c.fetchers + 1);
                EXPECT_LE(bytes, std::max(share, least) + c.memberBytes + 500) << k;
                // The first pieces, taken together, end apart: each longer than the one before
                // (unless both are the least).
                if (k > 0 && k < c.fetchers && before > least + c.memberBytes) {
                    EXPECT_GT(bytes, before) << k;
                }
            }
            before = bytes;
            end = p.last;
        }
        EXPECT_EQ(end, c.members);
    }
    std::vector<PackChunk> chunks{{"", 100, 0, 50}, {"", 100, 50, 50}};
    EXPECT_EQ(cutPieces(chunks, 100, 1), (std::vector<OutputPiece>{{0, 2, 0}}));
    EXPECT_EQ(cutPieces(chunks, 100, 4), (std::vector<OutputPiece>{{0, 2, 0}}));
}

// Runs join members that lie close and keep apart those that don't, and none grows past its cap.
TEST(PlanRunsTest, MergesSmallGapsAndCapsRuns) {
    // Forty members of 512 KiB each, one after another.
    std::vector<PackChunk> chunks;
    for (std::int64_t i = 0; i < 40; ++i) chunks.push_back(PackChunk{"", 1, i * 512 * 1024, 512 * 1024});
    auto needing = [&](std::initializer_list<std::size_t> which) {
        std::vector<bool> needed(chunks.size());
        for (std::size_t i : which) needed[i] = true;
        return needed;
    };
    auto run = [&](std::size_t first, std::size_t last) {
        return MemberRun{first, last, chunks[first].offset, chunks[last - 1].offset + chunks[last - 1].member};
    };
    struct Case {
        const char* name;
        std::vector<bool> needed;
        std::vector<MemberRun> runs;
    };
    std::vector<bool> all(chunks.size(), true);
    const Case cases[] = {
        {"nothing", needing({}), {}},
        {"neighbours", needing({3, 4, 5}), {run(3, 6)}},
        {"a gap of one member (512 KiB) is fetched", needing({3, 5}), {run(3, 6)}},
        {"a gap of two members (1 MiB) is not", needing({3, 6}), {run(3, 4), run(6, 7)}},
        {"every member: runs of 16 MiB", all, {run(0, 32), run(32, 40)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(planRuns(chunks, c.needed), c.runs);
    }
    EXPECT_TRUE(runsSaveEnough({run(0, 29)}, 40 * 512 * 1024));
    EXPECT_FALSE(runsSaveEnough({run(0, 30)}, 40 * 512 * 1024));  // 3/4 of the copy and a request
}

// Chunk sizes that would make the player hold more than the engine's bound are no packs: the
// file comes from its gzip copy, and its index is never asked for.
TEST_F(ChunkedSyncTest, PacksOutsideTheEnginesBoundsAreNone) {
    const std::string old = noise(2 * MiB, 21);
    std::string wanted = old;
    wanted.replace(MiB, 100, noise(100, 22));
    for (const char* store : {"gear1 min=64 avg=128 max=256 threshold=1048576",
                              "gear1 min=16384 avg=65536 max=16777216 threshold=1048576"}) {
        SCOPED_TRACE(store);
        writeFile(game.file("data/archive.pak"), old);
        const FileEntry entry = publishPack("data/archive.pak", wanted, Host::Ranges);
        Manifest m;
        m.Files = {entry};
        m.Store = store;
        {
            std::lock_guard lock(mu);
            asked = {};
        }
        SyncResult result = engine->Sync(ctx, m, false);
        ASSERT_FALSE(result.error) << result.error->text();
        EXPECT_TRUE(readFile(game.file("data/archive.pak")) == wanted);
        std::lock_guard lock(mu);
        EXPECT_EQ(asked.index, 0);
        EXPECT_EQ(asked.whole, 1);
    }
}

// One transfer: one request at a time, the big file's index and runs in order, then the next
// files; more transfers: never more requests in flight than transfers.
TEST_F(ChunkedSyncTest, RequestsInFlightAreTheTransfers) {
    const std::string old = noise(4 * MiB, 31);
    std::string wanted = old;
    wanted.replace(MiB / 2, 100, noise(100, 32));
    wanted.replace(3 * MiB, 100, noise(100, 33));  // two runs, far apart
    const std::string target = game.file("data/archive.pak");
    std::vector<FileEntry> files{publishPack("data/archive.pak", wanted, Host::Ranges)};
    for (unsigned k = 0; k < 4; ++k) files.push_back(publish("small/f" + std::to_string(k), noise(30000, 40 + k)));
    // Each answer is held a little so that requests in flight overlap; counted while held.
    std::atomic<int> inFlight{0}, peak{0};
    auto held = [&](TestHandler inner) {
        return [&, inner](const TestRequest& r, TestConn& conn) {
            for (int n = ++inFlight, seen = peak; n > seen && !peak.compare_exchange_weak(seen, n);) {
            }
            conn.waitUntilStopped(std::chrono::milliseconds(20));
            --inFlight;
            inner(r, conn);
        };
    };
    const Pack pack = makePack(wanted);
    server.route("/update/files/data/archive.pak.gz", held(servingRanges(pack.gz)));
    server.route("/update/" + packIndexPath(files[0].Hash), held(respondWith(200, pack.index)));
    for (std::size_t k = 1; k < files.size(); ++k)
        server.route("/update/files/" + files[k].Path + ".gz", held(respondWith(200, gzipBytes(noise(30000, 40 + static_cast<unsigned>(k - 1))))));

    for (unsigned transfers : {1u, 3u}) {
        SCOPED_TRACE("transfers " + std::to_string(transfers));
        writeFile(target, old);
        for (std::size_t k = 1; k < files.size(); ++k) std::filesystem::remove(fsPath(game.file(files[k].Path)));
        peak = 0;
        engine->Transfers = transfers;
        const std::size_t requestsBefore = server.requests().size();
        SyncResult result = run(files);
        ASSERT_FALSE(result.error) << result.error->text();
        for (const FileEntry& f : files) EXPECT_EQ(sha256Hex(readFile(game.file(f.Path))), f.Hash) << f.Path;
        EXPECT_LE(peak.load(), static_cast<int>(transfers));
        const auto requests = server.requests();
        std::vector<std::string> asked;
        for (std::size_t i = requestsBefore; i < requests.size(); ++i)
            asked.push_back(requests[i].path + (requests[i].header("Range").empty() ? "" : " range"));
        std::vector<std::string> expected{"/update/" + packIndexPath(files[0].Hash),
                                          "/update/files/data/archive.pak.gz range",
                                          "/update/files/data/archive.pak.gz range"};
        for (std::size_t k = 1; k < files.size(); ++k) expected.push_back("/update/files/" + files[k].Path + ".gz");
        if (transfers == 1) {
            EXPECT_EQ(asked, expected);
            EXPECT_EQ(peak.load(), 1);
        } else {
            std::sort(asked.begin(), asked.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(asked, expected);
            EXPECT_GE(peak.load(), 2);
        }
    }
}

// The files under the game folder's staging folder.
std::vector<std::string> stagedFiles(const std::string& game) {
    std::vector<std::string> names;
    std::error_code ec;
    const auto staging = fsPath(joinPath(game, std::string(stagingFolderName)));
    for (std::filesystem::recursive_directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) names.push_back(it->path().lexically_relative(staging).generic_string());
    return names;
}

// What a run staged for the files it put in place goes when the run ends, also when a file
// after them fails.
TEST_F(ChunkedSyncTest, AFailedRunLeavesNothingStagedForTheFilesInPlace) {
    const FileEntry placed = publishPack("data/a.pak", noise(2 * MiB, 31), Host::Ranges);
    const FileEntry failing = publishPack("data/b.pak", noise(2 * MiB, 32), Host::Ranges);
    server.route("/update/files/data/b.pak.gz", respondWith(404, "gone"));
    engine->Transfers = 1;
    SyncResult result = run({placed, failing});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(sha256Hex(readFile(game.file(placed.Path))), placed.Hash);
    EXPECT_EQ(stagedFiles(game.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace runegate
