#include <gtest/gtest.h>

#include <filesystem>

#include <zlib.h>

#include "support/engine_test_seam.h"
#include "core/platform/fs.h"
#include "support/update_fixture.h"

#ifdef _WIN32
#include <windows.h>

#include "core/platform/utf16.h"
#endif

namespace runegate {
namespace {

using namespace testing;

// A gzip member of `zeros` zero bytes, compressed piece by piece to spare the memory.
std::string gzipZeros(std::size_t zeros) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string in(1 << 20, '\0'), out;
    char buf[1 << 16];
    for (std::size_t left = zeros;;) {
        std::size_t n = std::min(left, in.size());
        left -= n;
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(n);
        int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            rc = deflate(&z, flush);
            out.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
        if (rc == Z_STREAM_END) break;
    }
    deflateEnd(&z);
    return out;
}

class DownloadTest : public ::testing::Test, protected UpdateFixture {
protected:
    Context ctx = Context::background();
    std::vector<std::int64_t> counts;
    ByteCountFn onBytes = [this](std::int64_t n) { counts.push_back(n); };

    Status fetch(const std::string& rel, const FileEntry& entry) {
        return EngineTestSeam::download(*engine, ctx, rel, onBytes, entry);
    }
    bool exists(const std::string& rel) { return statPath(game.file(rel)).has_value(); }
};

TEST_F(DownloadTest, PutsTheFileInPlaceAndRemembersIt) {
    std::string content(300000, 'k');
    FileEntry entry = publish("system/l2.exe", content);
    writeFile(game.file("system/l2.exe"), "old");
    writeFile(game.file("system/l2.exe.rgt-tmp"), "left over by an interrupted run");

    auto ok = fetch("system/l2.exe", entry);
    ASSERT_TRUE(ok) << ok.error().text();
    EXPECT_EQ(readFile(game.file("system/l2.exe")), content);
    EXPECT_FALSE(exists("system/l2.exe.rgt-tmp"));

    std::int64_t sum = 0;
    for (auto n : counts) {
        EXPECT_GT(n, 0);
        sum += n;
    }
    EXPECT_EQ(sum, entry.GzSize);  // compressed bytes, as they came off the network

    auto info = statPath(game.file("system/l2.exe"));
    ASSERT_EQ(EngineTestSeam::cache(*engine).count("system/l2.exe"), 1u);
    const cacheEntry& cached = EngineTestSeam::cache(*engine)["system/l2.exe"];
    EXPECT_EQ(cached.Size, info->size);
    EXPECT_EQ(cached.Mtime, info->mtimeNs);
    EXPECT_EQ(cached.Hash, entry.Hash);
    EXPECT_EQ(EngineTestSeam::fileOK(*engine, "system/l2.exe", entry, false, nullptr), true);
}

TEST_F(DownloadTest, EscapesTheRequestAndAcceptsConcatenatedMembers) {
    std::string content = "first member|second member";
    server.route("/update/files/Maps/a%20b%C3%A4.unr.gz", respondWith(200, gzipBytes("first member|") + gzipBytes("second member")));
    FileEntry entry{"Maps/a bä.unr", static_cast<std::int64_t>(content.size()), sha256Hex(content), 0};
    auto ok = fetch("Maps/a bä.unr", entry);
    ASSERT_TRUE(ok) << ok.error().text();
    EXPECT_EQ(readFile(game.file("Maps/a bä.unr")), content);

    FileEntry empty = publish("empty.txt", "");
    EXPECT_TRUE(fetch("empty.txt", empty));
    EXPECT_EQ(readFile(game.file("empty.txt")), "");
}

// A cache on the way that keys on the address and ignores Cache-Control still holds the
// copy of the last version: only the address of the new version reaches the new copy.
TEST_F(DownloadTest, AsksForTheVersionItNeeds) {
    const std::string oldContent = "version one", newContent = "version two";
    FileEntry entry = publish("system/b.int", newContent);
    const std::string query = "?h=" + entry.Hash.substr(0, 12);
    server.route("/update/files/system/b.int.gz",
                 [&, oldGz = gzipBytes(oldContent), newGz = gzipBytes(newContent)](const TestRequest& r, TestConn& conn) {
                     conn.respond(200, r.target == "/update/files/system/b.int.gz" + query ? newGz : oldGz);
                 });
    auto ok = fetch("system/b.int", entry);
    ASSERT_TRUE(ok) << ok.error().text();
    EXPECT_EQ(readFile(game.file("system/b.int")), newContent);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/update/files/system/b.int.gz" + query);
    EXPECT_EQ(server.requests()[0].header("Cache-Control"), "no-cache");
}

TEST_F(DownloadTest, FailuresLeaveTheTargetAlone) {
    const std::string content = "the real content of the file";
    const std::string gz = gzipBytes(content);
    std::string badCrc = gz;
    badCrc[badCrc.size() - 8] ^= 0x01;
    const FileEntry good{"data/f.bin", static_cast<std::int64_t>(content.size()), sha256Hex(content), 0};
    FileEntry wrongSize = good;
    wrongSize.Size += 1;
    FileEntry wrongHash = good;
    wrongHash.Hash = sha256Hex("something else");
    FileEntry upperHash = good;
    for (auto& c : upperHash.Hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    struct Row {
        const char* name;
        TestHandler answer;
        FileEntry entry;
        std::string errorStart;  // what the error text begins with, or contains for a URL
    };
    const std::vector<Row> rows = {
        {"not found", respondWith(404, ""), good,
         server.url("/update/files/data/f.bin.gz") + "?...: HTTP 404"},
        {"empty body", respondWith(200, ""), good, "gzip: "},
        {"not gzip", respondWith(200, "just some plain text here"), good, "gzip: "},
        {"broken data", respondWith(200, gz.substr(0, 12) + std::string(40, 'x')), good, "gzip: "},
        {"wrong CRC", respondWith(200, badCrc), good, "gzip: "},
        {"cut short", truncated(gz, gz.size() - 5), good, ""},
        {"shorter than the entry", respondWith(200, gz), wrongSize, "downloaded file is corrupted"},
        {"other content", respondWith(200, gz), wrongHash, "downloaded file is corrupted"},
        {"upper-case hash", respondWith(200, gz), upperHash, "downloaded file is corrupted"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(game.file("data/f.bin"), "old");
        server.route("/update/files/data/f.bin.gz", row.answer);
        auto result = fetch("data/f.bin", row.entry);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text().rfind(row.errorStart, 0), 0u) << result.error().text();
        EXPECT_FALSE(result.error().is(errFileInUse()));
        EXPECT_EQ(readFile(game.file("data/f.bin")), "old");
        EXPECT_FALSE(exists("data/f.bin.rgt-tmp"));
        EXPECT_EQ(EngineTestSeam::cache(*engine).count("data/f.bin"), 0u);
    }
}

TEST_F(DownloadTest, StopsAnInflatingBombAtTheEntrysSize) {
    // 256 MiB of zeros squeezed into a quarter of a megabyte, announced as a 1000-byte file.
    std::string bomb = gzipZeros(std::size_t{256} * 1024 * 1024);
    server.route("/update/files/bomb.bin.gz", respondWith(200, bomb));
    writeFile(game.file("bomb.bin"), "old");
    auto result = fetch("bomb.bin", FileEntry{"bomb.bin", 1000, sha256Hex(std::string(1000, '\0')), 0});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "downloaded file is corrupted");
    EXPECT_EQ(readFile(game.file("bomb.bin")), "old");
    EXPECT_FALSE(exists("bomb.bin.rgt-tmp"));
    std::int64_t read = 0;
    for (auto n : counts) read += n;
    EXPECT_LT(read, static_cast<std::int64_t>(bomb.size()));  // stopped long before the end
}

TEST_F(DownloadTest, ReplacementBlockedIsFileInUse) {
    FileEntry entry = publish("system/busy.dll", "new content");
    std::filesystem::create_directories(fsPath(game.file("system/busy.dll")));  // a folder can't be replaced by a file
    auto result = fetch("system/busy.dll", entry);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is(errFileInUse()));
    EXPECT_EQ(result.error().text(), "a game file is in use - close Lineage II and press Full Check");
    EXPECT_FALSE(exists("system/busy.dll.rgt-tmp"));

    // Folders that can't be made, and a temporary name that can't be opened.
    writeFile(game.file("plainfile"), "x");
    FileEntry nested = publish("plainfile/inner.txt", "abc");
    auto noFolder = fetch("plainfile/inner.txt", nested);
    ASSERT_FALSE(noFolder);
    EXPECT_FALSE(noFolder.error().is(errFileInUse()));

    FileEntry blockedTemp = publish("t.txt", "abc");
    std::filesystem::create_directories(fsPath(game.file("t.txt.rgt-tmp")));
    EXPECT_FALSE(fetch("t.txt", blockedTemp));
    EXPECT_FALSE(exists("t.txt"));
}

#ifdef _WIN32
TEST_F(DownloadTest, TargetHeldOpenByTheGameIsFileInUse) {
    FileEntry entry = publish("system/l2.exe", "new build");
    writeFile(game.file("system/l2.exe"), "running build");
    // The way a running program holds its file: no FILE_SHARE_DELETE, so it can't be replaced.
    HANDLE held = CreateFileW(u16(game.file("system/l2.exe")).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto result = fetch("system/l2.exe", entry);
    CloseHandle(held);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is(errFileInUse()));
    EXPECT_EQ(readFile(game.file("system/l2.exe")), "running build");
    EXPECT_FALSE(exists("system/l2.exe.rgt-tmp"));

    EXPECT_TRUE(fetch("system/l2.exe", entry));  // closed: now it goes through
    EXPECT_EQ(readFile(game.file("system/l2.exe")), "new build");
}
#endif

}  // namespace
}  // namespace runegate
