#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/engine/placing/chunk_staging.h"
#include "core/engine/placing/side_files.h"
#include "core/engine/placing/temporary_notes.h"
#include "core/platform/fs.h"
#include "support/temp_dir.h"

namespace runegate {
namespace {

using namespace testing;

bool exists(const std::string& path) { return std::filesystem::exists(fsPath(path)); }

// The temporaries noted by a run that was killed go with the next run's sweep, whatever that
// run's manifest names; so do the notes. Nothing else in the folder is touched.
TEST(TemporaryNotesTest, ASweepRemovesTheNotedTemporariesAndTheNotes) {
    TempDir game;
    const std::vector<std::string> rels = {"Maps/big.unr", "system/l2.exe", std::string(250, 'n') + ".dat"};
    {
        TemporaryNotes killedRun(game.path());
        for (const std::string& rel : rels) {
            killedRun.note(rel);
            killedRun.note(rel);  // a second attempt's note
            writeFile(tempPathFor(game.file(rel)), "part of a download");
            writeFile(game.file(rel), "the game file");
        }
    }
    writeFile(game.file("Maps/other.unr.rgt-tmp"), "not noted");
    const std::string notes = game.file(std::string(stagingFolderName) + "/temporaries");
    ASSERT_TRUE(exists(notes));

    TemporaryNotes(game.path()).sweep();
    for (const std::string& rel : rels) {
        EXPECT_FALSE(exists(tempPathFor(game.file(rel)))) << rel;
        EXPECT_EQ(readFile(game.file(rel)), "the game file");
    }
    EXPECT_TRUE(exists(game.file("Maps/other.unr.rgt-tmp"))) << "only what was noted";
    EXPECT_FALSE(exists(notes));
}

// The notes lie in a folder others may write: whatever lines they hold, a sweep removes only a
// download temporary beside a canonical path that is no launcher file.
TEST(TemporaryNotesTest, NotesOfAnyoneElseRemoveNothingElse) {
    TempDir game;
    const std::vector<std::string> kept = {"Runegate.ini", "a.txt", "Runegate.cache.tmp"};
    for (const std::string& rel : kept) writeFile(game.file(rel), "kept");
    writeFile(game.file("Runegate.ini.rgt-tmp"), "kept");
    writeFile(game.file("sub/b.txt.rgt-tmp"), "kept");
    writeFile(game.file(std::string(stagingFolderName) + "/temporaries"),
              "a.txt.rgt-tmp\nRunegate.ini\n../outside\nsub//b.txt\n/a.txt\nRunegate.cache\nsub/b.txt");  // no line end: cut
    TemporaryNotes(game.path()).sweep();
    for (const std::string& rel : kept) EXPECT_TRUE(exists(game.file(rel))) << rel;
    EXPECT_TRUE(exists(game.file("Runegate.ini.rgt-tmp")));
    EXPECT_TRUE(exists(game.file("sub/b.txt.rgt-tmp"))) << "a line a kill cut short names nothing";
}

}  // namespace
}  // namespace runegate
