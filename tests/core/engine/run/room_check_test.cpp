/*
 * Tests the check that a run makes for free disk space before it fetches files, from the
 * arithmetic up to a volume that really fills. The plain tests call the calculation, its message
 * and the system query directly. RoomCheckTest runs whole syncs with a planted answer for the free
 * space, and records which paths were asked about and which statuses were reported. On Linux,
 * SmallVolumeTest moves the engine onto a small tmpfs, where the real figure and a real failed
 * write come into play.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/engine/placing/chunk_staging.h"
#include "core/engine/run/room_check.h"
#include "core/store/store_description.h"
#include "core/platform/fs.h"
#include "support/engine_test_seam.h"
#include "support/noise.h"
#include "support/small_volume.h"
#include "support/update_fixture.h"


namespace runegate {
namespace {

using namespace testing;

// The 64-bit type matters: 3000 * MB is 3145728000, more than a 32-bit int holds.
constexpr std::int64_t MB = std::int64_t{1} << 20;
constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();

// The expected figures add up three parts: the growth of every file, the old copies that lie
// beside new ones during the largest transfers at once, and the staged bytes of those transfers up
// to stagingBound.
TEST(RoomNeededTest, CountsWhatTheRunWritesAtItsFullestMoment) {
    struct Case {
        const char* name;
        // Each write gives the new size, the size of the file it replaces, and the bytes staged
        // for it.
        std::vector<PlannedWrite> writes;
        unsigned transfers;
        std::int64_t needed;
    };
    // In the shrinking row, the 10 new bytes must fit while the old 100 still lie there, and 50
    // more for the new file make 60; the 90 to be freed are not counted on. With two transfers,
    // the staged row takes the largest two: 3000 + 300 + 200 = 3500. The saturating row would
    // overflow a plain 64-bit sum.
    const std::vector<Case> cases = {
        {"new files need their size", {{100, 0, 0}, {50, 0, 0}}, 4, 150},
        {"a replaced file needs its growth, and its old copy while the new one is written", {{100, 40, 0}}, 1, 100},
        {"a file that shrinks frees its room only at its rename", {{10, 100, 0}, {50, 0, 0}}, 1, 60},
        {"old copies count for the files in flight at once", {{100, 100, 0}, {100, 100, 0}, {100, 100, 0}}, 2, 200},
        {"no transfers counts as one", {{100, 100, 0}, {100, 100, 0}}, 0, 100},
        {"staged chunks count for the files in flight",
         {{1000, 0, 300}, {1000, 0, 200}, {1000, 0, 100}}, 2, 3500},
        {"staged chunks never pass the staging folder's bound",
         {{4 * stagingBound, 0, 2 * stagingBound}, {4 * stagingBound, 0, stagingBound}}, 4, 9 * stagingBound},
        {"sizes from a hostile server saturate", {{most, 0, most}, {most, most, 0}}, 4, most},
        {"negative sizes count as nothing", {{-5, -5, -5}}, 1, 0},
        {"nothing to write", {}, 4, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(roomNeeded(c.writes, c.transfers), c.needed) << c.name;
}

// The need is rounded up and the free space down. Otherwise 10 MB and a byte against 10 MB less a
// byte could both read as 10 MB, and the refusal would make no sense to the player.
TEST(RoomNeededTest, TextNamesBothFiguresSoThatTheNeedReadsLarger) {
    EXPECT_EQ(noRoomText(10 * MB + 1, 10 * MB - 1), "not enough free disk space: the update needs 11 MB, 9 MB free");
    EXPECT_EQ(noRoomText(5 * MB, 0), "not enough free disk space: the update needs 5 MB, 0 MB free");
    EXPECT_EQ(noRoomText(1, -1), "not enough free disk space: the update needs 1 MB, 0 MB free");
}

class RoomCheckTest : public ::testing::Test, protected UpdateFixture {
protected:
    Context ctx = Context::background();
    std::vector<std::string> asked;  // the paths whose free space was asked for
    std::vector<std::string> statuses;

    void SetUp() override {
        engine->RetryWait = [](std::chrono::seconds) {};
        engine->OnProgress = [this](const Progress& p) { statuses.push_back(p.Status); };
    }
    // Replaces the engine's query until the next call. It takes a Result so that a test can plant
    // a failure as well as a number.
    void freeSpaceIs(Result<std::int64_t> free) {
        EngineTestSeam::freeSpace(*engine) = [this, free](const std::string& path) {
            asked.push_back(path);
            return free;
        };
    }
    SyncResult run(const std::vector<FileEntry>& files) {
        Manifest m;
        m.Files = files;
        return engine->Sync(ctx, m, false);
    }
    // Counts over all runs of the test, so a loop sees the sum of its rows.
    std::size_t fileRequests() const {
        std::size_t n = 0;
        for (const auto& r : server.requests()) n += r.path.starts_with("/update/files/") ? 1 : 0;
        return n;
    }
    bool anyDownloadReport() const {
        for (const auto& s : statuses)
            if (s.starts_with("Downloading")) return true;
        return false;
    }
};

TEST_F(RoomCheckTest, TooLittleRoomFetchesNothingAndNamesBothFigures) {
    // Sizes as a manifest may name them: the check comes before any byte is asked for.
    writeFile(game.file("b.dat"), std::string(1024, 'o'));
    // Neither file is published, which is fine as long as the run stops before asking the server
    // for them.
    const FileEntry fresh{"a.dat", 3000 * MB, sha256Hex("a"), 2900 * MB};
    const FileEntry replacing{"b.dat", 500 * MB, sha256Hex("b"), 400 * MB};
    freeSpaceIs(2000 * MB);

    SyncResult result = run({fresh, replacing});
    ASSERT_TRUE(result.error);
    // 3000 MB new, 500 MB less the 1 KiB replaced, and that 1 KiB beside its temporary copy.
    EXPECT_EQ(result.error->text(), "not enough free disk space: the update needs 3500 MB, 2000 MB free");
    EXPECT_EQ(result.count, 0);
    // One question for the whole run, about the game folder, not one for each file.
    EXPECT_EQ(asked, std::vector<std::string>{game.path()});
    EXPECT_EQ(fileRequests(), 0u);
    EXPECT_FALSE(anyDownloadReport());
    EXPECT_EQ(readFile(game.file("b.dat")), std::string(1024, 'o'));
    EXPECT_FALSE(statPath(game.file("b.dat.rgt-tmp")));
}

// With packs announced, what a download stages until its file is in place counts too: a big
// pack fetched whole stages its compressed bytes, a patch the chunks its local copy lacks.
TEST_F(RoomCheckTest, WhatADownloadMayStageCounts) {
    writeFile(game.file("patched.pak"), std::string(1024, 'o'));
    struct Case {
        const char* name;
        FileEntry entry;
        const char* text;
    };
    // The sums are 100 + 80 = 180 for the fresh pack and 50 alone for the small one. The patched
    // pack needs its growth and its 1 KiB old copy, together 100, plus staged chunks capped at the
    // file's 100 MB rather than more: 200.
    const Case cases[] = {
        {"a big pack, fresh: its compressed bytes", {"fresh.pak", 100 * MB, sha256Hex("f"), 80 * MB},
         "not enough free disk space: the update needs 180 MB, 10 MB free"},
        {"a pack below the resumable size, fresh: nothing", {"small.pak", 50 * MB, sha256Hex("s"), 40 * MB},
         "not enough free disk space: the update needs 50 MB, 10 MB free"},
        {"a pack with a local copy: its chunks, at most the file", {"patched.pak", 100 * MB, sha256Hex("p"), 80 * MB},
         "not enough free disk space: the update needs 200 MB, 10 MB free"},
    };
    freeSpaceIs(10 * MB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Manifest m;
        m.Files = {c.entry};
        // A store description in the manifest is what makes staging count; the test above has
        // none, and its compressed sizes add nothing.
        m.Store = encodeStoreDescription(StoreDescription{});
        SyncResult result = engine->Sync(ctx, m, false);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->text(), c.text);
    }
}

TEST_F(RoomCheckTest, RoomToTheByteIsEnough) {
    const std::string content(5000, 'c');
    const FileEntry entry = publish("c.txt", content);
    struct Case {
        std::int64_t free;
        bool fits;
    };
    // The refused run has to come first: once the file is in place there is nothing left to fetch,
    // and no check would be made. The request count then goes from 0 to 1.
    for (const Case c : {Case{4999, false}, Case{5000, true}}) {
        SCOPED_TRACE(c.free);
        freeSpaceIs(c.free);
        SyncResult result = run({entry});
        EXPECT_EQ(!result.error, c.fits);
        EXPECT_EQ(fileRequests(), c.fits ? 1u : 0u);
    }
    EXPECT_EQ(readFile(game.file("c.txt")), content);
}

TEST_F(RoomCheckTest, AVolumeThatCantTellGoesOn) {
    const FileEntry entry = publish("d.txt", "ddd");
    // A failed query is no proof of a full disk, so the run goes ahead instead of refusing an
    // update that may well fit.
    freeSpaceIs(fail("statvfs: not supported"));
    SyncResult result = run({entry});
    EXPECT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(result.count, 1);
}

TEST_F(RoomCheckTest, NothingToFetchAsksNothing) {
    writeFile(game.file("e.txt"), "eee");
    const FileEntry entry = publish("e.txt", "eee");
    // With no room at all, any file to write would be refused; success and an empty list show that
    // the question was never put.
    freeSpaceIs(0);
    SyncResult result = run({entry});
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(asked.empty());
}

TEST(FreeDiskSpaceTest, AnswersForAFolder) {
    TempDir dir;
    auto free = freeDiskSpace(dir.path());
    ASSERT_TRUE(free) << free.error().text();
    EXPECT_GE(*free, 0);
    // A missing folder gives an error, not 0, which would read as a full disk.
    EXPECT_FALSE(freeDiskSpace(dir.file("missing/folder")));
}

#ifdef __linux__
class SmallVolumeTest : public RoomCheckTest {
protected:
    // The order of these members matters: the volume is made inside outer, and root reads the
    // volume's path. They are destroyed in reverse, the volume before the folder that holds it.
    TempDir outer;
    SmallVolume volume{outer.file("vol"), "1m"};
    std::string root = volume.path();

    void SetUp() override {
        if (!volume.mounted()) GTEST_SKIP() << "can't mount a tmpfs here (needs root)";
        // The new engine comes before the base SetUp, which hangs its hooks on whatever engine is
        // there; the other way round they would be lost with the old one.
        engine = NewEngine(root, server.url("/update"));
        RoomCheckTest::SetUp();
    }
    // Goes into subfolders too, since a leftover temporary file would lie in sub/.
    std::vector<std::string> namesOnVolume() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) names.push_back(e.path().string());
        return names;
    }
};

TEST_F(SmallVolumeTest, RefusesAFileLargerThanTheVolume) {
    const FileEntry entry = publish("big.dat", noise(2 * MB, 1));
    auto free = freeDiskSpace(root);
    ASSERT_TRUE(free) << free.error().text();
    // At most 1 MB free against a file of 2 MB, so the refusal rests on the volume's real figure.
    ASSERT_LE(*free, MB);

    SyncResult result = run({entry});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->text(), noRoomText(2 * MB, *free));
    EXPECT_EQ(fileRequests(), 0u);
}

TEST_F(SmallVolumeTest, ADiskThatFillsDuringTheRunFailsTheFileCleanly) {
    // As if another program took the room after the check.
    freeSpaceIs(std::int64_t{1} << 40);
    std::vector<int> waits;
    // Takes the place of the silent hook from SetUp and records each wait, so that a retry would
    // show.
    engine->RetryWait = [&](std::chrono::seconds s) { waits.push_back(static_cast<int>(s.count())); };
    const FileEntry entry = publish("sub/big.dat", noise(2 * MB, 2));

    SyncResult result = run({entry});
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(result.error->is(errDiskFull())) << result.error->text();
    EXPECT_TRUE(result.error->text().starts_with("the disk is full - sub/big.dat: write ")) << result.error->text();
    EXPECT_EQ(fileRequests(), 1u);  // no attempt after it: the disk won't be emptier
    EXPECT_TRUE(waits.empty());
    for (const std::string& name : namesOnVolume()) EXPECT_FALSE(name.ends_with(".rgt-tmp")) << name;
    EXPECT_FALSE(statPath(joinPath(root, "sub/big.dat")));
}
#endif

}  // namespace
}  // namespace runegate
