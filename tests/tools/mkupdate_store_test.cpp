/*
 * Runs mkupdate on small generated games and checks the folder it leaves for files large enough to
 * be packed: a .gz copy made of many gzip members, and an index under packs/ that says where each
 * member lies. The expected values don't come from the tool's own word: zlib inflates the members,
 * the chunker cuts the source again, and isIndexedPack holds both against the decoded index. The
 * tests cover first builds at several gzip levels and without a store, rebuilds over an index that
 * is damaged or out of date, and --prune, also through a linked folder. Each build is judged by
 * its exit code, its printed counts and the files on the disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <set>

#include <zlib.h>

#include "child_process.h"
#include "core/platform/fs.h"
#include "core/store/pack_index.h"
#include "core/store/store_description.h"
#include "support/noise.h"
#include "support/string_reader.h"
#include "support/temp_dir.h"
#include "support/update_fixture.h"
#include "update_check.h"

namespace runegate {
namespace {

using namespace testing;

// Text that compresses well without repeating itself: 7919 and 100003 share no factor, so the
// numbers (0, 7919, 15838, ...) only come round again after 100003 records, more than 1 MiB holds.
// The last record is cut off to give exactly size bytes, which the threshold cases depend on.
std::string lines(std::size_t size) {
    std::string s;
    for (std::size_t i = 0; s.size() < size; ++i) s += "record " + std::to_string(i * 7919 % 100003) + "\n";
    s.resize(size);
    return s;
}

// The content of bytes when they are exactly one gzip member, by zlib itself.
std::optional<std::string> inflateMember(std::string_view bytes) {
    z_stream z{};
    // 15 is the largest window and the added 16 makes zlib take a gzip header and trailer only, so
    // a raw or zlib stream fails here.
    if (inflateInit2(&z, 15 + 16) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    int rc = Z_OK;
    // Ends on bad input too: when the bytes run out before the member does, inflate can make no
    // progress and returns Z_BUF_ERROR, not Z_OK.
    while (rc == Z_OK) {
        char buffer[65536];
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    // inflate stops at the end of the first member, so input left over means more follows. A pack
    // of several members therefore gives nullopt, which is how the tests tell a pack from a plain
    // copy.
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return out;
}

// The chunk lengths the chunker cuts content into.
std::vector<std::uint32_t> cuts(const std::string& content) {
    StringReader in(content);
    std::vector<std::uint32_t> out;
    (void)forEachChunk(in, ChunkParams{}, [&](std::span<const char> chunk) -> Status {
        out.push_back(static_cast<std::uint32_t>(chunk.size()));
        return {};
    });
    return out;
}

// Whether f's gzip copy in update is the pack its index describes: the index decodes for the
// copy, each member lies at its offset and inflates on its own to a chunk of the index's
// length and hash, the chunks are where the chunker cuts the file and make it up.
::testing::AssertionResult isIndexedPack(const std::string& update, const std::string& content, const FileEntry& f) {
    const std::string gz = readFile(joinPath(update, "files/" + f.Path + ".gz"));
    if (static_cast<std::int64_t>(gz.size()) != f.GzSize) return ::testing::AssertionFailure() << "z is not the copy's size";
    // Looked up by the hash of the file's content, not of its gzip copy; the same index also lies
    // under the copy's name, which the first test compares.
    auto chunks = decodePackIndex(readFile(joinPath(update, packIndexPath(f.Hash))), f.Size, f.GzSize, ChunkParams{});
    if (!chunks) return ::testing::AssertionFailure() << chunks.error().text();
    std::string whole;
    std::vector<std::uint32_t> lengths;
    for (const PackChunk& c : *chunks) {
        // A member length running past the end of the copy is clipped by substr, and the cut
        // member then fails to inflate.
        auto chunk = inflateMember(std::string_view(gz).substr(c.offset, c.member));
        if (!chunk) return ::testing::AssertionFailure() << "no member at " << c.offset;
        // Length and hash are those of the inflated chunk; c.member is the compressed length.
        if (chunk->size() != c.length || sha256Hex(*chunk) != c.hash)
            return ::testing::AssertionFailure() << "the member at " << c.offset << " is not its chunk";
        whole += *chunk;
        lengths.push_back(c.length);
    }
    // Compared in order, so a pack that holds the right bytes but is cut at other places still
    // fails.
    if (lengths != cuts(content)) return ::testing::AssertionFailure() << "chunks not cut where the chunker cuts";
    if (whole != content) return ::testing::AssertionFailure() << "the chunks don't make the file";
    return ::testing::AssertionSuccess();
}

// The counts mkupdate printed: files packed, their chunks, indexes written, indexes kept.
std::vector<long long> packsLine(const std::string& out) {
    std::smatch m;
    // Empty when the line is missing, so callers compare the whole vector or check its size before
    // they index into it.
    if (!std::regex_search(out, m, std::regex(R"(packs: (\d+) files in (\d+) chunks, (\d+) indexes written, (\d+) kept)")))
        return {};
    return {std::stoll(m[1]), std::stoll(m[2]), std::stoll(m[3]), std::stoll(m[4])};
}

// The threshold is tested from both sides: text.ini has 1048576 bytes and must be a pack,
// small.dat has 1048575 and must not. Every level builds into a folder of its own, so no index can
// be kept from the build before.
TEST(MkupdateStoreTest, PacksEveryFileFromTheThresholdOnAtEveryLevel) {
    TempDir root;
    const std::string game = root.file("game");
    writeFile(joinPath(game, "big/noise.pak"), noise(2'500'000, 1));
    writeFile(joinPath(game, "text.ini"), lines(1 << 20));  // exactly the threshold
    writeFile(joinPath(game, "small.dat"), lines((1 << 20) - 1));

    for (const char* level : {"0", "1", "6", "9"}) [&] {  // a failed case stops only itself
        SCOPED_TRACE(level);
        const std::string update = root.file(std::string("update") + level);
        ToolRun run = runTool({mkupdateBin, "--level", level, game, update});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        auto manifest = readManifest(update);
        ASSERT_TRUE(manifest) << manifest.error().text();
        // The fallback's 0 makes it differ from the default description, so a Store that doesn't
        // decode fails the comparison.
        EXPECT_EQ(decodeStoreDescription(manifest->Store).value_or(StoreDescription{{}, 0}), StoreDescription{});
        std::set<std::string> packs;
        long long chunks = 0;
        for (const FileEntry& f : manifest->Files) {
            SCOPED_TRACE(f.Path);
            const std::string content = readFile(joinPath(game, f.Path));
            const std::string gz = joinPath(update, "files/" + f.Path + ".gz");
            EXPECT_EQ(gunzipFile(gz), content);  // what launchers without packs read
            if (f.Path == "small.dat") {
                // gunzipFile above can't show this: the copy must be one single member, not merely
                // unpack to the right bytes.
                EXPECT_EQ(inflateMember(readFile(gz)), content);
                continue;
            }
            EXPECT_TRUE(isIndexedPack(update, content, f));
            packs.insert(packIndexPath(f.Hash));
            packs.insert(packIndexPath(f.Copy));  // the same index, named by the copy it describes
            EXPECT_EQ(readFile(joinPath(update, packIndexPath(f.Copy))), readFile(joinPath(update, packIndexPath(f.Hash))));
            chunks += static_cast<long long>(cuts(content).size());
        }
        const auto all = filesUnder(update);
        std::set<std::string> written;
        for (const std::string& rel : all)
            if (rel.starts_with("packs/")) written.insert(rel);
        // Equality of the whole sets also proves that small.dat got no index.
        EXPECT_EQ(written, packs);
        // An index counts once though it lies under two names: 2 written here means 4 files under
        // packs/.
        EXPECT_EQ(packsLine(run.out), (std::vector<long long>{2, chunks, 2, 0})) << run.out;
    }();

    // Without a store every copy is one member, and nothing else is written.
    const std::string plain = root.file("plain");
    ToolRun without = runTool({mkupdateBin, "--no-store", game, plain});
    ASSERT_EQ(without.exitCode, 0) << without.err;
    EXPECT_EQ(readManifest(plain)->Store, "");
    std::vector<std::string> expected = {"files/big/noise.pak.gz", "files/small.dat.gz", "files/text.ini.gz",
                                         "manifest.json"};
    const auto plainManifest = readManifest(plain);
    ASSERT_TRUE(plainManifest);
    // A copy is named by the hash of its gzip bytes, so these names have to come from the
    // manifest. No bundles/ or packs/ path is added, hence none may exist.
    for (const FileEntry& f : plainManifest->Files) expected.push_back(shardedPath("copies", f.Copy));
    std::ranges::sort(expected);
    EXPECT_EQ(filesUnder(plain), expected);
    EXPECT_EQ(inflateMember(readFile(joinPath(plain, "files/big/noise.pak.gz"))), readFile(joinPath(game, "big/noise.pak")));
}

// An index already there is kept only when its bytes are what this build writes.
TEST(MkupdateStoreTest, ARebuildRewritesAPackIndexThatIsNotExactlyItsOwn) {
    struct Case {
        const char* what;
        // Called between the two builds with the path of the index named by the file's hash.
        std::function<void(const std::string& index)> change;
        std::vector<std::string> firstOptions;  // of the build before
        // Indexes the second build must write, 0 or 1. The game has a single packed file, so the
        // kept count is 1 minus this.
        long long written;
    };
    const Case cases[] = {
        {"untouched", [](const std::string&) {}, {}, 0},
        {"a byte changed",
         [](const std::string& index) {
             std::string bytes = readFile(index);
             // Flips one bit and leaves the length alone, so comparing sizes would not be enough
             // to notice it.
             bytes[bytes.size() / 2] ^= 0x20;
             writeFile(index, bytes);
         },
         {}, 1},
        {"cut short", [](const std::string& index) { writeFile(index, readFile(index).substr(0, 100)); }, {}, 1},
        {"empty", [](const std::string& index) { writeFile(index, ""); }, {}, 1},
        {"written for another level", [](const std::string&) {}, {"--level", "1"}, 1},
    };
    for (const Case& c : cases) [&] {
        SCOPED_TRACE(c.what);
        TempDir root;
        const std::string game = root.file("game"), update = root.file("update");
        const std::string content = noise(1'000'000, 11) + lines(1'000'000);
        writeFile(joinPath(game, "a.pak"), content);
        std::vector<std::string> first = {mkupdateBin};
        first.insert(first.end(), c.firstOptions.begin(), c.firstOptions.end());
        first.insert(first.end(), {game, update});
        ToolRun before = runTool(first);
        ASSERT_EQ(before.exitCode, 0) << before.err;
        c.change(joinPath(update, packIndexPath(sha256Hex(content))));

        ToolRun again = runTool({mkupdateBin, game, update});
        ASSERT_EQ(again.exitCode, 0) << again.err;
        const auto line = packsLine(again.out);
        ASSERT_EQ(line.size(), 4u) << again.out;
        EXPECT_EQ(line[2], c.written);
        EXPECT_EQ(line[3], 1 - c.written);
        auto manifest = readManifest(update);
        ASSERT_TRUE(manifest);
        EXPECT_TRUE(isIndexedPack(update, content, manifest->Files.at(0)));
    }();
}

// The second build changes one packed file, drops another and leaves the small one, so the folder
// holds reached and unreached objects side by side. The exact list at the end catches both a
// leftover and something wrongly removed.
TEST(MkupdateStoreTest, PruneRemovesUnreachedPacksAndTheOldChunkStoreAndNothingReached) {
    TempDir root;
    const std::string game = root.file("game"), update = root.file("update");
    const std::string old = noise(3'000'000, 7);
    writeFile(joinPath(game, "a.pak"), old);
    writeFile(joinPath(game, "b.pak"), noise(1'500'000, 8));
    writeFile(joinPath(game, "small.txt"), "small");
    ToolRun first = runTool({mkupdateBin, game, update});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // What an older mkupdate left, and a temporary of an interrupted run.
    const std::string hash(64, 'a');
    // The first two are the 2 objects counted below. The temporary is in neither count, but must
    // be missing from the final list.
    for (const std::string& rel : {"chunks/aa/" + hash, "indexes/aa/" + hash, "packs/aa/" + hash + ".3.tmp"})
        writeFile(joinPath(update, rel), "object");

    // a.pak changes, b.pak goes away, both below the old versions' indexes.
    const std::string now = old.substr(0, 1'500'000) + noise(4000, 9) + old.substr(1'500'000);
    writeFile(joinPath(game, "a.pak"), now);
    std::filesystem::remove(fsPath(joinPath(game, "b.pak")));
    ToolRun pruned = runTool({mkupdateBin, "--prune", game, update});
    ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
    // Each old version's index under two names: the file's hash and its copy's.
    EXPECT_NE(pruned.out.find("pruned 4 pack indexes, 2 objects of the old chunk store"), std::string::npos)
        << pruned.out;
    // The first build's copies of a.pak and b.pak; small.txt didn't change, so its copy is still
    // named.
    EXPECT_NE(pruned.out.find("pruned 2 copies"), std::string::npos) << pruned.out;
    auto manifest = readManifest(update);
    ASSERT_TRUE(manifest);
    const FileEntry& a = manifest->Files.at(0);
    ASSERT_EQ(a.Path, "a.pak");
    ASSERT_EQ(manifest->Bundles.size(), 1u);  // small.txt's
    const auto left = filesUnder(update);
    // b.pak's .gz copy goes with it: it left the game. Of copies/, only what the manifest names stays.
    const FileEntry& small = manifest->Files.at(1);
    EXPECT_EQ(std::set<std::string>(left.begin(), left.end()),
              (std::set<std::string>{"manifest.json", "files/a.pak.gz", "files/small.txt.gz",
                                     packIndexPath(a.Hash), packIndexPath(a.Copy),
                                     shardedPath("bundles", manifest->Bundles[0]), shardedPath("copies", a.Copy),
                                     shardedPath("copies", small.Copy)}));
    EXPECT_TRUE(isIndexedPack(update, now, a));
}

// Pruning through a packs/ folder that is a link keeps what the manifest reaches.
TEST(MkupdateStoreTest, PruneThroughALinkedPacksFolderKeepsWhatTheManifestReaches) {
    TempDir root;
    const std::string game = root.file("game"), update = root.file("update"), elsewhere = root.file("elsewhere");
    const std::string content = noise(2'000'000, 12);
    writeFile(joinPath(game, "a.pak"), content);
    ToolRun first = runTool({mkupdateBin, game, update});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The indexes move out of the folder and a link takes their place, so the rebuild reads,
    // writes and prunes through it.
    std::filesystem::rename(fsPath(joinPath(update, "packs")), fsPath(elsewhere));
    std::filesystem::create_directory_symlink(fsPath(elsewhere), fsPath(joinPath(update, "packs")));

    ToolRun pruned = runTool({mkupdateBin, "--prune", game, update + "/"});  // however the folder is spelled
    ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
    // The game is unchanged, so both names of its one index are still reached and nothing may go.
    EXPECT_NE(pruned.out.find("pruned 0 pack indexes"), std::string::npos) << pruned.out;
    auto manifest = readManifest(update);
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(isIndexedPack(update, content, manifest->Files.at(0)));
}

}  // namespace
}  // namespace runegate
