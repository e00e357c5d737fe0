#include "core/engine/check/ordered_checks.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <utility>
#include <thread>
#include <vector>

namespace runegate {
namespace {

FileCheck outcome(bool current) { return FileCheck{current, std::nullopt}; }

// Big enough to go to the pool alone, not in a run with the files around it.
constexpr std::int64_t kAlone = std::int64_t{2} << 20;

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
        checks.examine(0, kAlone, [released] {
            released.wait();
            return outcome(false);
        });
        checks.settled(1, outcome(true));
        checks.examine(2, kAlone, [] { return outcome(true); });
        checks.settled(3, outcome(false));
        checks.examine(4, kAlone, [&lastDone] {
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

// The hand-out runs no further ahead than the window, 16 MiB of files on the pool a thread:
// past that the oldest outcome is taken before the next file is handed out.
TEST(OrderedChecksTest, TheWindowBoundsTheBytesAheadByThread) {
    constexpr std::int64_t big = std::int64_t{20} << 20;
    // threads, files of 20 MiB handed out when the first is taken (just past 16 MiB a thread)
    const std::vector<std::pair<unsigned, std::size_t>> cases = {{2, 2}, {4, 4}, {15, 13}};
    for (const auto& [threads, handedOut] : cases) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<std::size_t> taken;
        OrderedChecks checks(threads, [&](std::size_t file, FileCheck) { taken.push_back(file); });
        for (std::size_t i = 0; i + 1 < handedOut; ++i) checks.examine(i, big, [] { return outcome(true); });
        EXPECT_TRUE(taken.empty());
        checks.examine(handedOut - 1, big, [] { return outcome(true); });
        EXPECT_EQ(taken, (std::vector<std::size_t>{0}));
        checks.finish();
        EXPECT_EQ(taken.size(), handedOut);
    }
}

// Small files go to the pool in runs. Their outcomes still come in hand-out order, interleaved
// with those settled at hand-out and those of big files alone, when a big file is held until a
// run handed out after it has ended.
TEST(OrderedChecksTest, RunsOfSmallFilesKeepTheHandOutOrder) {
    constexpr std::size_t files = 400, held = 50, releaser = 120;
    std::vector<std::size_t> taken;
    std::vector<bool> current;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    {
        OrderedChecks checks(4, [&](std::size_t file, FileCheck check) {
            taken.push_back(file);
            current.push_back(*check.current);
        });
        for (std::size_t i = 0; i < files; ++i) {
            const bool right = i % 3 != 0;
            if (i % 7 == 0) {
                checks.settled(i, outcome(right));
            } else if (i == held) {
                checks.examine(i, kAlone, [released, right] {
                    released.wait();
                    return outcome(right);
                });
            } else if (i == releaser) {
                checks.examine(i, 1000, [&release, right] {
                    release.set_value();
                    return outcome(right);
                });
            } else {
                checks.examine(i, i % 10 == 5 ? kAlone : 1000, [right] { return outcome(right); });
            }
        }
        checks.finish();
    }
    ASSERT_EQ(taken.size(), files);
    for (std::size_t i = 0; i < files; ++i) {
        EXPECT_EQ(taken[i], i);
        EXPECT_EQ(current[i], i % 3 != 0) << "file " << i;
    }
}

// A file gathered into a run that is not full yet goes to the pool as soon as the hand-out has
// to wait for it (here when the window in files is full of outcomes settled after it), or the
// hand-out would wait for ever.
TEST(OrderedChecksTest, TheRunGatheredGoesToThePoolBeforeTheHandOutWaits) {
    std::vector<std::size_t> taken;
    OrderedChecks checks(2, [&](std::size_t file, FileCheck) { taken.push_back(file); });
    checks.examine(0, 1000, [] { return outcome(true); });
    std::size_t settled = 0;
    while (taken.empty() && settled < 10000) checks.settled(++settled, outcome(true));
    ASSERT_FALSE(taken.empty()) << "the window never filled";
    EXPECT_EQ(taken.size(), settled + 1);  // file 0, then every settled one behind it
    checks.finish();
}

}  // namespace
}  // namespace runegate
