#include "core/engine/check/ordered_checks.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace runegate {
namespace {

FileCheck outcome(bool current) { return FileCheck{current, std::nullopt}; }

// Files settled at hand-out and files on the pool come back in hand-out order, whichever job
// ends first: the first pool job is held until every later one has ended.
TEST(OrderedChecksTest, OutcomesComeInHandOutOrder) {
    std::vector<std::size_t> taken;
    std::vector<bool> current;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> lastDone;
    {
        OrderedChecks checks(4, [&](std::size_t file, FileCheck check) {
            taken.push_back(file);
            current.push_back(*check.current);
        });
        checks.examine(0, 100, [released] {
            released.wait();
            return outcome(false);
        });
        checks.settled(1, outcome(true));
        checks.examine(2, 100, [] { return outcome(true); });
        checks.settled(3, outcome(false));
        checks.examine(4, 100, [&lastDone] {
            lastDone.set_value();
            return outcome(true);
        });
        lastDone.get_future().wait();
        EXPECT_TRUE(taken.empty());  // nothing passes the file still examined
        release.set_value();
        checks.finish();
    }
    EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(current, (std::vector<bool>{false, true, true, false, true}));
}

// With one thread every file is examined on the hand-out thread, and taken at once.
TEST(OrderedChecksTest, OneThreadExaminesOnTheHandOutThread) {
    const auto handOut = std::this_thread::get_id();
    std::vector<std::size_t> taken;
    OrderedChecks checks(1, [&](std::size_t file, FileCheck) { taken.push_back(file); });
    for (std::size_t i = 0; i < 3; ++i) {
        checks.examine(i, 1, [&] {
            EXPECT_EQ(std::this_thread::get_id(), handOut);
            return outcome(true);
        });
        EXPECT_EQ(taken.size(), i + 1);
    }
}

// The hand-out runs no further ahead than the window: once 32 MiB of files wait on the pool,
// the oldest outcome is taken before the next file is handed out.
TEST(OrderedChecksTest, TheWindowBoundsTheBytesAhead) {
    std::vector<std::size_t> taken;
    OrderedChecks checks(2, [&](std::size_t file, FileCheck) { taken.push_back(file); });
    constexpr std::int64_t big = std::int64_t{20} << 20;
    checks.examine(0, big, [] { return outcome(true); });
    EXPECT_TRUE(taken.empty());
    checks.examine(1, big, [] { return outcome(true); });  // 40 MiB ahead: file 0 is taken
    EXPECT_EQ(taken, (std::vector<std::size_t>{0}));
    checks.finish();
    EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace runegate
