#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "child_process.h"
#include "core/platform/fs.h"
#include "core/store/chunk_verify.h"
#include "core/store/chunk_index.h"
#include "core/store/store_description.h"
#include "support/noise.h"
#include "support/temp_dir.h"
#include "support/update_fixture.h"
#include "update_check.h"

namespace runegate {
namespace {

using namespace testing;

std::string lines(std::size_t size) {
    std::string s;
    for (std::size_t i = 0; s.size() < size; ++i) s += "record " + std::to_string(i * 7919 % 100003) + "\n";
    s.resize(size);
    return s;
}

// The file that the store's index and chunks for entry make, or why they make none.
Result<std::string> rebuild(const std::string& update, const FileEntry& entry) {
    auto refs = decodeIndex(readFile(joinPath(update, indexPath(entry.Hash))), entry.Size, ChunkParams{});
    if (!refs) return std::unexpected(refs.error());
    std::string out;
    for (const ChunkRef& ref : *refs) {
        auto chunk = decodeChunk(readFile(joinPath(update, chunkPath(ref.hash))), ref);
        if (!chunk) return std::unexpected(chunk.error());
        out += *chunk;
    }
    return out;
}

// The counts mkupdate printed: files chunked, chunks new, chunks reused.
std::vector<long long> storeLine(const std::string& out) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(R"(store: (\d+) files chunked, (\d+) chunks new \(\d+ bytes\), (\d+) chunks reused)")))
        return {};
    return {std::stoll(m[1]), std::stoll(m[2]), std::stoll(m[3])};
}

TEST(MkupdateStoreTest, ChunksEveryFileFromTheThresholdOnAndAnnouncesTheStore) {
    TempDir root;
    const std::string game = root.file("game"), update = root.file("update");
    writeFile(joinPath(game, "big/noise.pak"), noise(2'500'000, 1));
    writeFile(joinPath(game, "text.ini"), lines(1 << 20));  // exactly the threshold
    writeFile(joinPath(game, "small.dat"), lines((1 << 20) - 1));

    ToolRun run = runTool({mkupdateBin, game, update});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(storeLine(run.out).at(0), 2) << run.out;
    auto manifest = readManifest(update);
    ASSERT_TRUE(manifest) << manifest.error().text();
    EXPECT_EQ(decodeStoreDescription(manifest->Store).value_or(StoreDescription{{}, 0}), StoreDescription{});
    for (const FileEntry& f : manifest->Files) {
        SCOPED_TRACE(f.Path);
        EXPECT_EQ(gunzipFile(joinPath(update, "files/" + f.Path + ".gz")), readFile(joinPath(game, f.Path)));
        if (f.Path == "small.dat") {
            EXPECT_FALSE(std::filesystem::exists(fsPath(joinPath(update, indexPath(f.Hash)))));
            continue;
        }
        auto rebuilt = rebuild(update, f);
        ASSERT_TRUE(rebuilt) << rebuilt.error().text();
        EXPECT_EQ(*rebuilt, readFile(joinPath(game, f.Path)));
    }

    ToolRun without = runTool({mkupdateBin, "--no-store", game, root.file("plain")});
    ASSERT_EQ(without.exitCode, 0) << without.err;
    EXPECT_EQ(readManifest(root.file("plain"))->Store, "");
    EXPECT_EQ(filesUnder(root.file("plain")),
              (std::vector<std::string>{"files/big/noise.pak.gz", "files/small.dat.gz", "files/text.ini.gz",
                                        "manifest.json"}));
}

TEST(MkupdateStoreTest, APatchAddsOnlyNewChunksAndPruneDropsWhatNothingReaches) {
    TempDir root;
    const std::string game = root.file("game"), update = root.file("update");
    const std::string old = noise(3'000'000, 7);
    writeFile(joinPath(game, "a.pak"), old);
    writeFile(joinPath(game, "b.pak"), noise(1'500'000, 8));
    ToolRun first = runTool({mkupdateBin, game, update});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const auto before = storeLine(first.out);
    ASSERT_EQ(before.size(), 3u) << first.out;
    EXPECT_GT(before[1], 40);

    // An insertion in the middle of a.pak; b.pak goes away.
    writeFile(joinPath(game, "a.pak"), old.substr(0, 1'500'000) + noise(4000, 9) + old.substr(1'500'000));
    std::filesystem::remove(fsPath(joinPath(game, "b.pak")));
    ToolRun patch = runTool({mkupdateBin, game, update});
    ASSERT_EQ(patch.exitCode, 0) << patch.err;
    const auto after = storeLine(patch.out);
    ASSERT_EQ(after.size(), 3u) << patch.out;
    EXPECT_EQ(after[0], 1);
    EXPECT_LE(after[1], 3);   // the chunks around the insertion
    EXPECT_GE(after[2], 35);  // everything else is there already
    const auto grown = filesUnder(update);

    ToolRun pruned = runTool({mkupdateBin, "--prune", game, update});
    ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
    EXPECT_NE(pruned.out.find("pruned "), std::string::npos) << pruned.out;
    auto manifest = readManifest(update);
    ASSERT_TRUE(manifest);
    const FileEntry& a = manifest->Files.at(0);
    auto refs = decodeIndex(readFile(joinPath(update, indexPath(a.Hash))), a.Size, ChunkParams{});
    ASSERT_TRUE(refs) << refs.error().text();
    std::set<std::string> expected = {"manifest.json", "files/a.pak.gz", "files/b.pak.gz", indexPath(a.Hash)};
    for (const ChunkRef& ref : *refs) expected.insert(chunkPath(ref.hash));
    const auto left = filesUnder(update);
    EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), expected);  // .gz files are never removed
    EXPECT_LT(left.size(), grown.size());
    auto rebuilt = rebuild(update, a);
    ASSERT_TRUE(rebuilt) << rebuilt.error().text();
    EXPECT_EQ(*rebuilt, readFile(joinPath(game, "a.pak")));
}

// A damaged object in the store is found and rewritten by the next build, whichever kind.
TEST(MkupdateStoreTest, ARebuildRewritesAnObjectWhoseBytesDoNotMatchItsName) {
    struct Damage {
        const char* what;
        bool chunk;  // a chunk's stored form, else the file's index
    };
    for (const Damage& d : {Damage{"chunk", true}, Damage{"index", false}}) [&] {  // a failed case stops only itself
        SCOPED_TRACE(d.what);
        TempDir root;
        const std::string game = root.file("game"), update = root.file("update");
        writeFile(joinPath(game, "a.pak"), noise(2'000'000, 11));
        ToolRun first = runTool({mkupdateBin, game, update});
        ASSERT_EQ(first.exitCode, 0) << first.err;
        auto manifest = readManifest(update);
        ASSERT_TRUE(manifest);
        const FileEntry& a = manifest->Files.at(0);
        auto refs = decodeIndex(readFile(joinPath(update, indexPath(a.Hash))), a.Size, ChunkParams{});
        ASSERT_TRUE(refs) << refs.error().text();
        const std::string victim = joinPath(update, d.chunk ? chunkPath(refs->at(refs->size() / 2).hash) : indexPath(a.Hash));
        std::string bytes = readFile(victim);
        bytes[bytes.size() / 2] ^= 0x20;  // same size, other bytes
        writeFile(victim, bytes);

        ToolRun again = runTool({mkupdateBin, game, update});
        ASSERT_EQ(again.exitCode, 0) << again.err;
        auto rebuilt = rebuild(update, a);
        ASSERT_TRUE(rebuilt) << rebuilt.error().text();
        EXPECT_EQ(*rebuilt, readFile(joinPath(game, "a.pak")));
    }();
}

// Pruning through a chunks/ or indexes/ folder that is a link keeps what the manifest reaches.
TEST(MkupdateStoreTest, PruneThroughALinkedStoreFolderKeepsWhatTheManifestReaches) {
    for (const char* linked : {"chunks", "indexes"}) [&] {
        SCOPED_TRACE(linked);
        TempDir root;
        const std::string game = root.file("game"), update = root.file("update"), elsewhere = root.file("elsewhere");
        writeFile(joinPath(game, "a.pak"), noise(2'000'000, 12));
        ToolRun first = runTool({mkupdateBin, game, update});
        ASSERT_EQ(first.exitCode, 0) << first.err;
        std::filesystem::rename(fsPath(joinPath(update, linked)), fsPath(elsewhere));
        std::filesystem::create_directory_symlink(fsPath(elsewhere), fsPath(joinPath(update, linked)));

        ToolRun pruned = runTool({mkupdateBin, "--prune", game, update + "/"});  // however the folder is spelled
        ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
        auto manifest = readManifest(update);
        ASSERT_TRUE(manifest);
        auto rebuilt = rebuild(update, manifest->Files.at(0));
        ASSERT_TRUE(rebuilt) << rebuilt.error().text();
        EXPECT_EQ(*rebuilt, readFile(joinPath(game, "a.pak")));
    }();
}

}  // namespace
}  // namespace runegate
