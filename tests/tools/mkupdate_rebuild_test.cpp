#include <gtest/gtest.h>

#include <filesystem>

#include "child_process.h"
#include "core/platform/fs.h"
#include "core/store/pack_index.h"
#include "support/noise.h"
#include "support/temp_dir.h"
#include "support/update_fixture.h"
#include "update_check.h"

namespace runegate {
namespace {

using namespace testing;

// What one build of the game offers: a file well above the pack threshold, the launcher and
// the news.
struct Build {
    std::string big, launcher, news;
};

// The folder holds that build whole, and no temporary file of the build is left in it.
void expectFolderHolds(const std::string& update, const Build& build) {
    auto manifest = readManifest(update);
    ASSERT_TRUE(manifest) << manifest.error().text();
    ASSERT_TRUE(manifest->Updater);
    EXPECT_EQ(*manifest->Updater, (UpdaterInfo{static_cast<std::int64_t>(build.launcher.size()), sha256Hex(build.launcher),
                                               sha256Hex(build.launcher)}));
    EXPECT_EQ(readFile(joinPath(update, "Runegate.exe")), build.launcher);
    EXPECT_EQ(readFile(joinPath(update, "news.json")), build.news);
    ASSERT_EQ(manifest->Files.size(), 2u);
    const FileEntry& big = manifest->Files[0];
    EXPECT_EQ(big.Path, "maps/world.pak");
    EXPECT_EQ(big.Hash, sha256Hex(build.big));
    EXPECT_EQ(gunzipFile(joinPath(update, "files/maps/world.pak.gz")), build.big);
    EXPECT_FALSE(readFile(joinPath(update, packIndexPath(big.Hash))).empty());
    for (const std::string& rel : filesUnder(update)) EXPECT_FALSE(rel.ends_with(".tmp")) << rel;
}

// An operator builds a folder, changes the big file, the launcher and the news, and builds
// it again: every copy there is replaced (under MinGW's library a copy onto an existing file
// failed). Then the same game into a second folder, which gets the same manifest. Under Wine
// this is mkupdate.exe, whose paths take "\", packs/ included.
TEST(MkupdateRebuildTest, RebuildsAFolderWithAPackTheLauncherAndTheNews) {
    TempDir root;
    const std::string game = root.file("game"), update = root.file("update"), second = root.file("second");
    const Build builds[] = {
        {noise(3 << 20, 1), "MZ the first launcher", R"([{"date":"1 Dec","title":"First","text":"One."}])"},
        {noise(3 << 20, 2), "MZ the second, longer launcher", R"([{"title":"Second"}])"},
    };
    writeFile(joinPath(game, "system/l2.exe"), "game executable");
    auto build = [&](const std::string& folder) {
        return runTool({mkupdateBin, "--launcher", root.file("Runegate.exe"), "--news", root.file("news.json"), "--exe",
                        "system/l2.exe", game, folder});
    };
    for (const Build& b : builds) {
        writeFile(joinPath(game, "maps/world.pak"), b.big);
        writeFile(root.file("Runegate.exe"), b.launcher);
        writeFile(root.file("news.json"), b.news);
        ToolRun run = build(update);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("mkupdate: packs: 1 files in "), std::string::npos) << run.out;
        SCOPED_TRACE(b.launcher);
        expectFolderHolds(update, b);
    }

    ToolRun run = build(second);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    expectFolderHolds(second, builds[1]);
    auto first = readManifest(update), other = readManifest(second);
    ASSERT_TRUE(first && other);
    first->Generated = other->Generated = "";
    EXPECT_EQ(*other, *first);
}

}  // namespace
}  // namespace runegate
