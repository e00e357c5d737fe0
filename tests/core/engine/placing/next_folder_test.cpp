#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/engine/placing/next_folder.h"
#include "core/platform/fs.h"
#include "support/temp_dir.h"

namespace runegate {
namespace {

using namespace testing;

// What the next version no longer needs leaves the staging folder; what it needs, and the
// run's own files there, stay; nothing outside is reached through a link.
TEST(NextFolderTest, PruneKeepsOnlyWhatTheNextVersionNeeds) {
    TempDir game, outside;
    const std::string folder = game.file("Runegate.next");
    for (const char* rel : {"data/big.bin", "data/old.bin", "system/kept.ini", "gone/deep/x.txt", "Runegate.cache",
                            "Runegate.chunks/abc/def"})
        writeFile(joinPath(folder, rel), rel);
    writeFile(outside.file("victim"), "victim");
#ifndef _WIN32
    std::filesystem::create_directory_symlink(fsPath(outside.path()), fsPath(joinPath(folder, "system/linked")));
#endif
    pruneNextFolder(folder, {"data/big.bin", "system/kept.ini", "system/linked/victim"});

    std::vector<std::string> left;
    for (auto& entry : std::filesystem::recursive_directory_iterator(fsPath(folder)))
        left.push_back(entry.path().lexically_relative(fsPath(folder)).generic_string());
    std::ranges::sort(left);
    EXPECT_EQ(left, (std::vector<std::string>{"Runegate.cache", "Runegate.chunks", "Runegate.chunks/abc",
                                              "Runegate.chunks/abc/def", "data", "data/big.bin", "system",
                                              "system/kept.ini"}));
    EXPECT_EQ(readFile(outside.file("victim")), "victim");
}

}  // namespace
}  // namespace runegate
