#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <vector>

#include "core/platform/fs.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace runegate {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(FsTest, NonAsciiNamesRoundTrip) {
    TempDir dir;
    // Letters outside every single-byte code page: a path that went through the ANSI API
    // would come out as question marks.
    std::string folder = dir.file("Données/日本");
    ASSERT_TRUE(makeDirs(folder));
    ASSERT_TRUE(makeDirs(folder));  // already there: fine
    std::string path = joinPath(folder, "Ärger ☃.txt");

    auto created = File::create(path, 0644);
    ASSERT_TRUE(created) << created.error().text();
    ASSERT_TRUE(created->write(std::string_view("hello")));
    ASSERT_TRUE(created->close());

    auto info = statPath(path);
    ASSERT_TRUE(info) << info.error().text();
    EXPECT_EQ(info->size, 5);
    EXPECT_FALSE(info->isDir);
    auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // An hour either way leaves room for clock differences, while a time given in seconds or
    // milliseconds would be off by decades.
    EXPECT_LT(std::llabs(info->mtimeNs - now), 3600LL * 1000000000LL);  // a plausible time in nanoseconds

    EXPECT_EQ(readFile(path), "hello");
    auto folderInfo = statPath(folder);
    ASSERT_TRUE(folderInfo);
    EXPECT_TRUE(folderInfo->isDir);
}

TEST(FsTest, ReplaceOverExistingFile) {
    TempDir dir;
    writeFile(dir.file("target"), "old content");
    writeFile(dir.file("target.tmp"), "new");
    ASSERT_TRUE(replaceFile(dir.file("target.tmp"), dir.file("target")));
    EXPECT_EQ(readFile(dir.file("target")), "new");
    // The source name must be gone: the file is moved, not copied.
    EXPECT_FALSE(statPath(dir.file("target.tmp")));
}

TEST(FsTest, FailuresNameThePath) {
    TempDir dir;
    auto missing = statPath(dir.file("missing"));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text().find("missing"), std::string::npos);
    EXPECT_FALSE(File::openRead(dir.file("missing")));
    // create makes the file only, not the folders above it.
    EXPECT_FALSE(File::create(dir.file("no/such/folder/file"), 0644));
    // Removing something that isn't there counts as a failure, not as already done.
    EXPECT_FALSE(removeFile(dir.file("missing")));
    writeFile(dir.file("plain"), "x");
    EXPECT_FALSE(makeDirs(dir.file("plain")));  // a file stands where the folder should be
}

// The system reads a path up to its first NUL, so "notes.txt\0x" would be notes.txt: every
// function must refuse such a path and leave the file it would have named alone.
TEST(FsTest, APathHoldingNulIsRefusedEverywhere) {
    TempDir dir;
    const std::string real = dir.file("notes.txt");
    // The NUL is added as a counted string, because appending it in a literal would stop at the
    // NUL and lose the "x".
    const std::string cut = real + std::string(1, '\0') + "x";
    const std::string other = dir.file("other.txt");
    writeFile(other, "other");
    struct Row {
        const char* name;
        std::function<Status()> call;
    };
    // The calls return results of different types; this drops the value and keeps the error, so
    // that each row yields a Status.
    auto status = [](auto result) { return result ? Status{} : Status(fail(result.error())); };
    const std::vector<Row> rows = {
        {"stat", [&] { return status(statPath(cut)); }},
        {"openRead", [&] { return status(File::openRead(cut)); }},
        {"create", [&] { return status(File::create(cut, 0644)); }},
        {"createNew", [&] { return status(File::createNew(cut, 0644)); }},
        {"remove", [&] { return removeFile(cut); }},
        {"rename from", [&] { return replaceFile(cut, other); }},
        {"rename to", [&] { return replaceFile(other, cut); }},
        {"makeDirs", [&] { return makeDirs(cut); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Written anew for each row, so damage done by one call isn't blamed on the next.
        writeFile(real, "the player's notes");
        Status result = row.call();
        ASSERT_FALSE(result);
        // Failing isn't enough: createNew would also refuse the existing notes.txt, and makeDirs
        // the file in its way. The text shows that the NUL was the reason.
        EXPECT_NE(result.error().text().find("NUL"), std::string::npos) << result.error().text();
        EXPECT_EQ(readFile(real), "the player's notes");
        EXPECT_EQ(readFile(other), "other");
    }
}

TEST(FsTest, CreateNewRefusesWhatIsThereAndErrorsClipThePath) {
    TempDir dir;
    writeFile(dir.file("taken"), "kept");
    EXPECT_FALSE(File::createNew(dir.file("taken"), 0644));
    EXPECT_EQ(readFile(dir.file("taken")), "kept");
    auto created = File::createNew(dir.file("fresh"), 0644);
    ASSERT_TRUE(created) << created.error().text();

    auto failed = statPath(dir.file(std::string(100000, 'q')));
    ASSERT_FALSE(failed);
    EXPECT_LT(failed.error().text().size(), 1000u);
}

#ifndef _WIN32
// Opening a FIFO to append waits for a reader, and writing to one with a reader hands the bytes
// to whoever reads: either way it is no log. Refused at once, reader or none.
TEST(FsTest, OpenAppendRefusesAFifoWithOrWithoutAReader) {
    TempDir dir;
    const std::string fifo = dir.file("fifo.log");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    auto alone = File::openAppend(fifo, 0644);
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().text(), "open " + fifo + ": not a regular file");
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto withReader = File::openAppend(fifo, 0644);
    ::close(reader);
    ASSERT_FALSE(withReader);
    EXPECT_EQ(withReader.error().text(), "open " + fifo + ": not a regular file");
}
#endif

}  // namespace
}  // namespace runegate
