// What a hostile or broken update server, and a folder that others can write, must not be
// able to do to a game folder: overflow a size, cut a path at a NUL, write through a planted
// link, exhaust memory with the cache, stream without end, or reach the launcher's own files.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <limits>

#include "support/engine_test_seam.h"
#include "core/engine/placing/gzip_bound.h"
#include "core/platform/fs.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();

class HostileUpdateTest : public ::testing::Test, protected UpdateFixture {
protected:
    Context ctx = Context::background();
    std::vector<Progress> reports;

    void SetUp() override {
        engine->OnProgress = [this](const Progress& p) { reports.push_back(p); };
        engine->RetryWait = [](std::chrono::seconds) {};
    }
    SyncResult run(const std::vector<FileEntry>& files) {
        reports.clear();
        Manifest m;
        m.Files = files;
        return engine->Sync(ctx, m, false);
    }
    bool exists(const std::string& rel) const { return statPath(game.file(rel)).has_value(); }
    std::size_t requestsFor(const std::string& rel) const {
        std::size_t n = 0;
        for (const auto& r : server.requests()) n += r.path == "/update/files/" + rel + ".gz";
        return n;
    }
};

TEST_F(HostileUpdateTest, ASizeNoDiskHoldsIsRefusedUnfetched) {
    FileEntry good = publish("good.txt", "good");
    FileEntry hostile = publish("hostile.bin", "xyz");
    hostile.Size = kMost;
    auto result = run({good, hostile});
    ASSERT_TRUE(result.error);
    // The sum saturates at the largest size, read in MB rounded up.
    const std::string needs = std::to_string(kMost / (std::int64_t{1} << 20) + 1) + " MB, ";
    EXPECT_TRUE(result.error->text().starts_with("not enough free disk space: the update needs " + needs))
        << result.error->text();
    EXPECT_EQ(result.count, 0);
    EXPECT_EQ(requestsFor("good.txt") + requestsFor("hostile.bin"), 0u);
}

TEST_F(HostileUpdateTest, SizesAtTheEdgeOf64BitsFailTheirFileOnly) {
    struct Row {
        const char* name;
        std::int64_t size;    // of the hostile entry, whose body is three bytes
        std::int64_t gzSize;  // of both downloaded entries
        std::int64_t other;   // of an entry that is skipped but counts in the checking total
    };
    const std::vector<Row> rows = {
        {"the largest size", kMost, 40, 0},
        {"sizes summing past the largest", kMost - 10, 40, kMost - 5},
        {"a negative size", -5, 40, 0},
        {"an empty file that comes with a body", 0, 40, 0},
        {"the largest compressed sizes", 3, kMost, 0},
        {"negative compressed sizes", 3, -7, -7},
    };
    // A volume with room for any size, so that the downloads themselves meet these sizes
    // (on a real one the room check refuses them first: ASizeNoDiskHoldsIsRefusedUnfetched).
    EngineTestSeam::freeSpace(*engine) = [](const std::string&) -> Result<std::int64_t> { return kMost; };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(fsPath(game.file("good.txt")));
        FileEntry skipped{"../elsewhere", row.other, sha256Hex(""), 0};
        FileEntry good = publish("good.txt", "good");
        good.GzSize = row.gzSize;
        FileEntry hostile = publish("hostile.bin", "xyz");
        hostile.Size = row.size;
        hostile.GzSize = row.gzSize;
        if (row.size == 3) hostile.Hash = sha256Hex("abc");  // the body can't pass either way

        auto result = run({skipped, good, hostile});
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->text(), "hostile.bin: downloaded file is corrupted");
        EXPECT_EQ(result.count, 1);
        EXPECT_EQ(readFile(game.file("good.txt")), "good");
        EXPECT_FALSE(exists("hostile.bin"));
        EXPECT_FALSE(exists("hostile.bin.rgt-tmp"));
        ASSERT_FALSE(reports.empty());
        for (const auto& p : reports) {  // a sum that wrapped would show as negative
            EXPECT_GE(p.AllDone, 0) << p.Status;
            EXPECT_GE(p.AllTotal, 0) << p.Status;
        }
    }
}

TEST_F(HostileUpdateTest, TheLargestLauncherSizeFailsItsDownload) {
    std::string launcher = "MZ a small program";
    server.route("/update/Runegate.exe", respondWith(200, launcher));
    Manifest m;
    m.Updater = UpdaterInfo{kMost, sha256Hex(launcher)};
    std::string dest = game.file("Runegate.exe.new");
    auto result = engine->DownloadUpdater(ctx, m, dest, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "downloaded launcher is corrupted");
    EXPECT_FALSE(statPath(dest));
}

TEST_F(HostileUpdateTest, APathWithAControlCharacterNeverTouchesTheFolder) {
    writeFile(game.file("notes.txt"), "the player's own notes");
    FileEntry cut{std::string("notes.txt\0", 10), 3, sha256Hex("new"), 0};
    FileEntry tab{"notes\t.txt", 3, sha256Hex("new"), 0};
    auto result = run({cut, tab});
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.count, 0);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(readFile(game.file("notes.txt")), "the player's own notes");
}

TEST_F(HostileUpdateTest, EntriesNamingTheLaunchersOwnFilesAreSkipped) {
    std::vector<std::string> own = {"Runegate.exe",        "Runegate.exe.new", "Runegate.old",
                                    "Runegate.ini",        "Runegate.cache",   "Runegate.cache.tmp",
                                    "Runegate.cache/x.txt", "Runegate.lock",   "system/other.dll.rgt-tmp",
                                    "Runegate.trust",      "Runegate.trust.tmp"};
    own.insert(own.end(), {"Runegate.log", "Runegate.log.1"});
    own.insert(own.end(), {"Runegate.refused", "Runegate.refused.tmp"});
    // Where names ignore case, other spellings are the same files.
    std::vector<std::string> otherCase = {"RUNEGATE.INI", "runegate.exe", "Runegate.Cache/x.txt", "a.RGT-TMP"};
    if (windowsNaming()) own.insert(own.end(), otherCase.begin(), otherCase.end());
    // The cache and its temporary file are the run's own to rewrite; the others keep what they hold.
    auto kept = [](const std::string& rel) {
        std::string lower = rel;
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return !lower.starts_with("runegate.cache");
    };

    std::vector<FileEntry> files;
    for (const auto& rel : own) {
        if (kept(rel)) writeFile(game.file(rel), "mine");
        files.push_back(publish(rel, "from the server"));
    }
    files.push_back(publish("system/l2.exe", "the game"));

    auto result = run(files);
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(readFile(game.file("system/l2.exe")), "the game");
    for (const auto& rel : own) {
        SCOPED_TRACE(rel);
        EXPECT_EQ(requestsFor(rel), 0u);
        if (kept(rel)) {
            EXPECT_EQ(readFile(game.file(rel)), "mine");
        }
        for (const auto& p : reports) EXPECT_NE(p.FileName, rel);
    }
    HashCache saved;
    EXPECT_TRUE(ReadJSON(engine->CacheFile, saved));  // still a file, and the run's
    EXPECT_EQ(saved.count("system/l2.exe"), 1u);
}

// A folder made under one of the launcher's names would stand in its way: a trust record that
// can't be written, an INI that can't be read.
TEST_F(HostileUpdateTest, EntriesUnderTheLaunchersOwnNamesAreSkipped) {
    const std::vector<std::string> under = {"Runegate.trust/x", "Runegate.ini/x", "Runegate.exe/x", "Runegate.lock/x",
                                            "Runegate.trust.tmp/x", "Runegate.old/x/y", "Runegate.next/system/l2.exe"};
    std::vector<FileEntry> files;
    for (const auto& rel : under) files.push_back(publish(rel, "from the server"));
    auto result = run(files);
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(result.count, 0);
    for (const auto& rel : under) {
        SCOPED_TRACE(rel);
        EXPECT_EQ(requestsFor(rel), 0u);
        EXPECT_FALSE(std::filesystem::exists(fsPath(game.file(rel.substr(0, rel.find('/'))))));
    }
}

// Empty gzip members inflate to nothing, so no size check after decompression trips, and a
// steady stream of them never trips the idle limit either.
TEST_F(HostileUpdateTest, EndlessEmptyGzipMembersAreCutOff) {
    constexpr std::size_t served = 64 * 1024 * 1024;  // a correct client reads a small part
    std::string members;
    while (members.size() < 64 * 1024) members += gzipBytes("");
    server.route("/update/files/tiny.txt.gz", [members](const TestRequest&, TestConn& conn) {
        if (!conn.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
        for (std::size_t sent = 0; sent < served && conn.send(members); sent += members.size()) {
        }
        conn.close();
    });
    std::int64_t received = 0;
    auto result = EngineTestSeam::download(*engine, ctx, "tiny.txt", [&](std::int64_t n) { received += n; },
                                   FileEntry{"tiny.txt", 29, sha256Hex(std::string(29, 't')), 0});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "downloaded file is corrupted");
    EXPECT_LE(received, gzipBound(29) + static_cast<std::int64_t>(members.size()));
    EXPECT_FALSE(exists("tiny.txt"));
    EXPECT_FALSE(exists("tiny.txt.rgt-tmp"));
}

// The same stream labelled as a content coding of the launcher: undone on the way, it would
// give out nothing while the bytes kept coming. The launcher is fetched as stored.
TEST_F(HostileUpdateTest, EndlessEmptyMembersAsTheLaunchersContentCodingAreCutOff) {
    std::string members;
    while (members.size() < 64 * 1024) members += gzipBytes("");
    server.route("/update/Runegate.exe", [members](const TestRequest&, TestConn& conn) {
        if (!conn.send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n")) return;
        for (std::size_t sent = 0; sent < 64 * 1024 * 1024 && conn.send(members); sent += members.size()) {
        }
        conn.close();
    });
    Manifest m;
    m.Updater = UpdaterInfo{1000, sha256Hex(std::string(1000, 'L'))};
    std::int64_t received = 0;
    auto result = engine->DownloadUpdater(ctx, m, game.file("Runegate.exe.new"),
                                          [&](std::int64_t done, std::int64_t) { received = done; });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "downloaded launcher is corrupted");
    EXPECT_LE(received, 1001);
    EXPECT_FALSE(statPath(game.file("Runegate.exe.new")));
}

// Some hosts label stored .gz files "Content-Encoding: gzip"; the file is still what it holds.
TEST_F(HostileUpdateTest, AGzipCopyLabelledAsAContentCodingIsInstalled) {
    FileEntry entry = publish("labelled.txt", "content of a labelled copy");
    std::string gz = gzipBytes("content of a labelled copy");
    server.route("/update/files/labelled.txt.gz", respondWith(200, gz, {{"Content-Encoding", "gzip"}}));
    auto result = run({entry});
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(readFile(game.file("labelled.txt")), "content of a labelled copy");
}

TEST_F(HostileUpdateTest, ANameAtTheFileSystemsLimitIsInstalled) {
    std::string rel = "maps/" + std::string(250, 'n') + ".unr";  // 254 bytes: legal, but not with ".rgt-tmp"
    FileEntry entry = publish(rel, "a map");
    auto result = run({entry});
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(readFile(game.file(rel)), "a map");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fsPath(game.file("maps"))),
                            std::filesystem::directory_iterator()),
              1);  // no temporary left beside it
}

TEST_F(HostileUpdateTest, ACacheFileLargerThanMemoryIsNoCache) {
    FileEntry entry = publish("a.txt", "aaaa");
    writeFile(game.file("a.txt"), "aaaa");
    {
        File huge = *File::create(engine->CacheFile, 0644);
    }
    std::error_code ec;
    std::filesystem::resize_file(fsPath(engine->CacheFile), std::uintmax_t{1} << 40, ec);  // sparse: 1 TiB
    if (ec) std::filesystem::resize_file(fsPath(engine->CacheFile), std::uintmax_t{8} << 30);

    auto result = run({entry});
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(result.count, 0);
    HashCache saved;
    ASSERT_TRUE(ReadJSON(engine->CacheFile, saved));  // replaced by a cache of this run
    EXPECT_EQ(saved.at("a.txt").Hash, entry.Hash);
}

TEST_F(HostileUpdateTest, ErrorTextsQuoteOnlyPartOfAHugePath) {
    std::string rel(1 << 20, 'p');
    auto result = run({FileEntry{rel, 1, sha256Hex("p"), 0}});
    ASSERT_TRUE(result.error);
    EXPECT_LT(result.error->text().size(), 4096u) << result.error->text().substr(0, 300);
}

// Names that Windows reads as another file or as a device: a Windows launcher fails such an
// entry with the reason and never looks at the file; elsewhere they are ordinary names.
TEST_F(HostileUpdateTest, WindowsAliasNamesFailOnWindowsOnly) {
    FileEntry first = publish("first.txt", "one");
    FileEntry device = publish("system/CON.txt", "device");
    auto result = run({first, device});
    if (windowsNaming()) {
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->text(), "system/CON.txt: the name is a Windows device name");
        EXPECT_EQ(result.count, 1);
        EXPECT_EQ(requestsFor("system/CON.txt"), 0u);
    } else {
        ASSERT_FALSE(result.error) << result.error->text();
        EXPECT_EQ(readFile(game.file("system/CON.txt")), "device");
    }
    EXPECT_EQ(readFile(game.file("first.txt")), "one");
}

#ifndef _WIN32
// Anyone who can write the game folder can plant a link where the launcher writes a
// temporary file; the launcher must never write through it.
TEST_F(HostileUpdateTest, PlantedLinksAreNeverWrittenThrough) {
    TempDir outside;
    std::string victim = outside.file("victim.txt");
    writeFile(victim, "outside the game folder");
    auto plant = [&](const std::string& at) {
        std::filesystem::remove(fsPath(at));
        std::filesystem::create_symlink(fsPath(victim), fsPath(at));
    };

    FileEntry good = publish("a.txt", "the new a");
    FileEntry bad = good;
    bad.Hash = sha256Hex("something else");
    for (const FileEntry& entry : {bad, good}) {
        plant(game.file("a.txt.rgt-tmp"));
        (void)EngineTestSeam::download(*engine, ctx, "a.txt", [](std::int64_t) {}, entry);
        EXPECT_EQ(readFile(victim), "outside the game folder");
    }
    EXPECT_EQ(readFile(game.file("a.txt")), "the new a");
    EXPECT_FALSE(std::filesystem::is_symlink(fsPath(game.file("a.txt"))));

    plant(engine->CacheFile + ".tmp");
    auto result = run({good});
    EXPECT_FALSE(result.error);
    EXPECT_EQ(readFile(victim), "outside the game folder");
    HashCache saved;
    EXPECT_TRUE(ReadJSON(engine->CacheFile, saved));

    plant(game.file("Runegate.exe.new"));
    Manifest m;
    m.Updater = UpdaterInfo{3, sha256Hex("new")};
    server.route("/update/Runegate.exe", respondWith(200, "new"));
    EXPECT_TRUE(engine->DownloadUpdater(ctx, m, game.file("Runegate.exe.new"), {}));
    EXPECT_EQ(readFile(victim), "outside the game folder");
    EXPECT_EQ(readFile(game.file("Runegate.exe.new")), "new");
}
#endif

#ifdef _WIN32
// A game folder named with the "\\?\" prefix, and files whose full path passes 300 characters.
TEST_F(HostileUpdateTest, LongPathsAndPrefixedFoldersWork) {
    std::string deep;
    for (int i = 0; i < 8; ++i) deep += std::string(40, static_cast<char>('a' + i)) + "/";
    std::string rel = deep + "file.txt";  // 336 bytes before the game folder's own path
    FileEntry entry = publish(rel, "deep content");
    for (bool prefixed : {false, true}) {
        SCOPED_TRACE(prefixed ? "prefixed" : "plain");
        TempDir folder;
        std::string root = prefixed ? "\\\\?\\" + folder.path() : folder.path();
        auto deepEngine = NewEngine(root, server.url("/update"));
        deepEngine->RetryWait = [](std::chrono::seconds) {};
        Manifest m;
        m.Files = {entry};
        auto result = deepEngine->Sync(ctx, m, false);
        ASSERT_FALSE(result.error) << result.error->text();
        EXPECT_EQ(result.count, 1);
        auto info = statPath(joinPath(root, rel));
        ASSERT_TRUE(info) << info.error().text();
        EXPECT_EQ(info->size, 12);
        EXPECT_EQ(deepEngine->Sync(ctx, m, false).count, 0);  // found current by the next run
    }
}
#endif

}  // namespace
}  // namespace runegate
