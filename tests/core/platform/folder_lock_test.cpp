/*
 * Exercises FolderLock on temporary folders: taking, releasing and moving the lock, waiting for
 * it, and reading the holder's process id from the lock file. tryAcquire answers at once, and its
 * error tells a folder that is already locked from one where the lock file can't be used. acquire
 * waits until the lock is free or its Context ends.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <thread>

#include "core/platform/folder_lock.h"
#include "support/temp_dir.h"

namespace runegate {
namespace {

using namespace std::chrono_literals;
using namespace testing;

std::uint32_t ownProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<std::uint32_t>(getpid());
#endif
}

// Locks taken by two FolderLocks of one process exclude each other as those of two processes
// do (flock and LockFileEx both belong to the open file, not to the process).
TEST(FolderLockTest, OneHolderAtATimeAndItsIdOnRecord) {
    TempDir game;
    auto first = FolderLock::tryAcquire(game.path());
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_TRUE(first->held());
    // holder() gets only the folder, so the record must be readable while the lock is held.
    EXPECT_EQ(FolderLock::holder(game.path()), ownProcessId());

    auto second = FolderLock::tryAcquire(game.path());
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().is(errFolderLocked())) << second.error().text();
    EXPECT_NE(second.error().text().find(game.path()), std::string::npos) << second.error().text();

    first->release();
    EXPECT_FALSE(first->held());
    auto third = FolderLock::tryAcquire(game.path());
    ASSERT_TRUE(third) << third.error().text();

    // Moving hands the lock over; only the destruction of the last owner lets it go.
    FolderLock moved = std::move(*third);
    // first has released and third has been moved from, though both are still in scope; moved
    // alone keeps the folder locked.
    EXPECT_FALSE(FolderLock::tryAcquire(game.path()));
    { FolderLock gone = std::move(moved); }
    EXPECT_TRUE(FolderLock::tryAcquire(game.path()));
}

TEST(FolderLockTest, WaitingEndsWithTheContextOrWhenTheLockIsFree) {
    TempDir game;
    auto held = FolderLock::tryAcquire(game.path());
    ASSERT_TRUE(held) << held.error().text();

    // held keeps the lock throughout, so only the deadline can end this wait.
    auto timedOut = FolderLock::acquire(Context::background().withTimeout(300ms), game.path());
    ASSERT_FALSE(timedOut);
    EXPECT_TRUE(timedOut.error().is(errDeadlineExceeded())) << timedOut.error().text();

    Context cancelled = Context::background().withCancel();
    // Cancelled before the call: the lock is still taken, and acquire has to return without it
    // becoming free.
    cancelled.cancel();
    auto refused = FolderLock::acquire(cancelled, game.path());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is(errCanceled())) << refused.error().text();

    // Starts as a failure, so the check below passes only if the thread stored a lock. It is read
    // after join(), when the thread can no longer write to it.
    Result<FolderLock> waited = fail("not run");
    std::thread waiter([&] { waited = FolderLock::acquire(Context::background(), game.path()); });
    // This may run before or after the thread's first attempt; acquire must succeed either way.
    held->release();
    waiter.join();
    EXPECT_TRUE(waited) << waited.error().text();
}

TEST(FolderLockTest, FolderThatCantHoldTheLockFileIsAnError) {
    TempDir game;
    // A directory under the lock file's name can't be opened as that file. The folder "missing"
    // fails differently: there is no place to create the file in.
    std::filesystem::create_directory(fsPath(game.file(lockFileName)));
    for (const std::string& folder : {game.file("missing"), game.path()}) {
        SCOPED_TRACE(folder);
        auto lock = FolderLock::tryAcquire(folder);
        ASSERT_FALSE(lock);
        // Must not look like a held lock, since there is no holder whose release would help.
        EXPECT_FALSE(lock.error().is(errFolderLocked())) << lock.error().text();
        EXPECT_NE(lock.error().text().find(lockFileName), std::string::npos) << lock.error().text();
    }
}

TEST(FolderLockTest, PlantedLinkIsNeverFollowed) {
    TempDir game, elsewhere;
    const std::string missingTarget = elsewhere.file("created-through-link");
    const std::string existingTarget = elsewhere.file("precious");
    writeFile(existingTarget, "keep me");
    // A link to a missing file would let the lock create that file; a link to an existing one
    // would let the process id overwrite its content.
    for (const std::string& target : {missingTarget, existingTarget}) {
        SCOPED_TRACE(target);
        const auto link = fsPath(game.file(lockFileName));
        // Removes the link of the previous round, because create_symlink fails on a name that
        // exists. In the first round there is nothing to remove, which is no error.
        std::filesystem::remove(link);
        std::error_code ec;
        std::filesystem::create_symlink(fsPath(target), link, ec);
        if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();

        EXPECT_FALSE(FolderLock::tryAcquire(game.path()));
    }
    EXPECT_FALSE(std::filesystem::exists(fsPath(missingTarget)));
    EXPECT_EQ(readFile(existingTarget), "keep me");
}

TEST(FolderLockTest, HolderIdOnlyFromAWholeRecord) {
    struct Row {
        const char* name;
        std::optional<std::string> content;  // nothing: no lock file
        std::optional<std::uint32_t> holder;
    };
    // Without its line end "4321" might be the first part of a longer id still being written, so
    // it doesn't count. 99999999999 is above 4294967295, the largest 32-bit value, and must give
    // nothing instead of a wrapped number.
    const std::vector<Row> rows = {
        {"no file", std::nullopt, std::nullopt},
        {"empty, just taken", "", std::nullopt},
        {"id without its line end", "4321", std::nullopt},
        {"whole record", "4321\n", 4321u},
        {"not a number", "pid\n", std::nullopt},
        {"past 32 bits", "99999999999\n", std::nullopt},
        {"negative", "-5\n", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir game;
        if (row.content) writeFile(game.file(lockFileName), *row.content);
        EXPECT_EQ(FolderLock::holder(game.path()), row.holder);
    }
}

}  // namespace
}  // namespace runegate
