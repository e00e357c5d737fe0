#include <gtest/gtest.h>

#include <filesystem>

#include "core/engine/fetch/copy_address.h"
#include "core/platform/fs.h"
#include "core/store/store_description.h"
#include "core/store/store_hash.h"
#include "support/noise.h"
#include "support/pack.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

constexpr std::size_t MiB = 1 << 20;

// A folder whose files/ answers with older bytes for every version, as a cache that leaves the
// query out of its key does after a patch; the copies under copies/ are right.
class CopiesSyncTest : public ::testing::Test, protected UpdateFixture {
protected:
    Context ctx = Context::background();

    void SetUp() override {
        engine->RetryWait = [](std::chrono::seconds) {};
    }

    // content's gzip copy (a pack when given one) at copies/, an older file's copy at files/.
    FileEntry publishCopy(const std::string& rel, const std::string& content, const Pack* pack = nullptr) {
        const std::string gz = pack ? pack->gz : gzipBytes(content);
        FileEntry entry{rel, static_cast<std::int64_t>(content.size()), sha256Hex(content),
                        static_cast<std::int64_t>(gz.size())};
        entry.Copy = sha256Hex(gz);
        server.route("/update/" + shardedPath("copies", entry.Copy), servingRanges(gz));
        server.route("/update/files/" + rel + ".gz", servingRanges(gzipBytes("an older " + rel)));
        return entry;
    }

    std::vector<std::string> targetsAsked() {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.target);
        return out;
    }
};

// Whole copies, a pack's patch (its index under the copy's name, the one under the file's
// hash stale) and the launcher all come from addresses that name their bytes: none from
// files/, none with a query.
TEST_F(CopiesSyncTest, EveryCopyComesFromTheAddressOfItsBytes) {
    const std::string oldBig = noise(3 * MiB, 1);
    std::string newBig = oldBig;
    newBig.replace(MiB, 200, noise(200, 2));
    const Pack pack = makePack(newBig);
    writeFile(game.file("data/big.bin"), oldBig);
    Manifest m;
    m.Store = encodeStoreDescription(StoreDescription{});
    m.Files = {publishCopy("data/small.txt", "small file\n"), publishCopy("data/big.bin", newBig, &pack)};
    server.route("/update/" + packIndexPath(m.Files[1].Copy), respondWith(200, pack.index));
    server.route("/update/" + packIndexPath(m.Files[1].Hash), respondWith(200, makePack(oldBig).index));
    const std::string exe(300000, 'M');
    m.Updater = UpdaterInfo{static_cast<std::int64_t>(exe.size()), sha256Hex(exe), sha256Hex(exe)};
    server.route("/update/" + shardedPath("copies", sha256Hex(exe)), respondWith(200, exe));
    server.route("/update/Runegate.exe", respondWith(200, "an older launcher"));

    auto result = engine->Sync(ctx, m, false);
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(result.count, 2);
    EXPECT_EQ(readFile(game.file("data/small.txt")), "small file\n");
    EXPECT_EQ(readFile(game.file("data/big.bin")), newBig);
    const std::string dest = game.file("Runegate.exe.new");
    ASSERT_TRUE(engine->DownloadUpdater(ctx, m, dest, nullptr));
    EXPECT_EQ(readFile(dest), exe);

    int ranges = 0;
    for (const auto& r : server.requests()) {
        EXPECT_FALSE(r.path.starts_with("/update/files/")) << r.target;
        EXPECT_EQ(r.target.find('?'), std::string::npos) << r.target;
        EXPECT_NE(r.path, "/update/" + packIndexPath(m.Files[1].Hash));
        if (r.path == "/update/" + shardedPath("copies", m.Files[1].Copy)) {
            EXPECT_FALSE(r.header("Range").empty()) << "the patch fetches runs, not the whole copy";
            ++ranges;
        }
    }
    EXPECT_GE(ranges, 1);
}

// Without files/, a small file's only copy is its member in its bundle: fetched alone with a
// range of exactly the member, taken from the whole bundle when the host ignores the range,
// and as members given back after a bundle run broke off.
TEST_F(CopiesSyncTest, WithoutFilesABundledFileComesFromItsMember) {
    struct Row {
        const char* name;
        bool ignoresRange;
        std::size_t wanted;  // files missing locally, of the five
        bool cutShort;       // the first answer for the bundle breaks off mid-way
    };
    const Row rows[] = {
        {"one file, ranges", false, 1, false},
        {"one file, host ignores Range", true, 1, false},
        {"every file, the run cut short", false, 5, true},
        {"every file, cut short, host ignores Range", true, 5, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Manifest m;
        m.Layout = "copies";
        std::string bundle = "not a member";  // the first member lies past the bundle's start
        for (int k = 0; k < 5; ++k) {
            const std::string content = "file " + std::to_string(k) + std::string(1000 + 300 * k, 'a' + k);
            const std::string gz = gzipBytes(content);
            FileEntry f{"data/f" + std::to_string(k), static_cast<std::int64_t>(content.size()), sha256Hex(content),
                        static_cast<std::int64_t>(gz.size()), 0, static_cast<std::int64_t>(bundle.size())};
            bundle += gz;
            m.Files.push_back(f);
            const bool present = k >= static_cast<int>(row.wanted);
            if (present) writeFile(game.file(f.Path), content);
            else (void)removeFile(game.file(f.Path));
        }
        m.Bundles = {sha256Hex(bundle)};
        auto host = row.ignoresRange ? respondWith(200, bundle) : servingRanges(bundle);
        auto first = row.cutShort ? truncated(bundle, bundle.size() / 2) : host;
        server.route("/update/" + shardedPath("bundles", m.Bundles[0]), failTimes(1, first, host));
        const std::size_t before = server.requests().size();

        (void)removeFile(engine->CacheFile);
        auto result = engine->Sync(ctx, m, true);
        ASSERT_FALSE(result.error) << result.error->text();
        EXPECT_EQ(result.count, static_cast<int>(row.wanted));
        for (const FileEntry& f : m.Files) EXPECT_EQ(sha256Hex(readFile(game.file(f.Path))), f.Hash) << f.Path;
        const auto asked = server.requests();
        for (std::size_t i = before; i < asked.size(); ++i) {
            EXPECT_FALSE(asked[i].path.starts_with("/update/files/")) << asked[i].target;
            if (row.wanted == 1 && asked[i].path.starts_with("/update/bundles/")) {
                const FileEntry& f = m.Files[0];
                EXPECT_EQ(asked[i].header("Range"), "bytes=" + std::to_string(f.BundleOffset) + "-" +
                                                        std::to_string(f.BundleOffset + f.GzSize - 1));
            }
        }
    }
}

// Which address a copy is fetched from: its own name when the manifest gives one fit for a
// path, its bundle's member only in a folder without files/, the old layout otherwise.
TEST(CopyAddressTest, ChoosesTheAddress) {
    const std::string c(64, 'c'), b(64, 'b');
    struct Row {
        const char* name;
        std::string copy;
        std::int64_t bundle;
        bool copiesOnly;
        std::string reference, query;
        bool slice;
    };
    const Row rows[] = {
        {"named copy", c, -1, false, "copies/cc/" + c, "", false},
        {"named copy beats the bundle", c, 0, true, "copies/cc/" + c, "", false},
        {"a name unfit for a path", "../x", -1, false, "files/a b.gz", "?h=0123456789ab", false},
        {"bundled, files/ there", "", 0, false, "files/a b.gz", "?h=0123456789ab", false},
        {"bundled, no files/", "", 0, true, "bundles/bb/" + b, "", true},
        {"no usable bundle, no files/", "", 3, true, "files/a b.gz", "?h=0123456789ab", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileEntry entry{"a b", 10, "0123456789abcdef", 30, row.bundle, 7};
        entry.Copy = row.copy;
        const CopyAddress address = copyAddress(CopyLayout{{b}, row.copiesOnly}, "a b", entry);
        EXPECT_EQ(address.reference, row.reference);
        EXPECT_EQ(address.query, row.query);
        EXPECT_EQ(address.slice, row.slice);
        if (row.slice) {
            const Request whole = address.request(0, 29, 30);
            ASSERT_TRUE(whole.range);
            EXPECT_EQ(*whole.range, (ByteRange{7, 36}));
            EXPECT_FALSE(whole.objectSize);
        } else {
            EXPECT_FALSE(address.request(0, 29, 30).range);
            const Request rest = address.request(10, 29, 30);
            EXPECT_EQ(*rest.range, (ByteRange{10, 29}));
            EXPECT_EQ(rest.objectSize, 30);
        }
    }
}

}  // namespace
}  // namespace runegate
