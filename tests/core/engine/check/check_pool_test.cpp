// The checking phase's pool on its own: outcomes come back in the order the jobs were handed
// out, whatever order they finish in, on many threads or one, and the destructor drops the
// jobs not started while it lets the running ones finish. The jobs are the tests' own: no
// file is examined. Each job stands for a run of files: job k's run has k % 3 + 1 outcomes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/engine/check/check_pool.h"

namespace runegate {
namespace {

// Past this a wait is a hang (a job waiting for one the pool does not run): the job gives up
// and its outcome says so.
constexpr auto kHang = std::chrono::seconds(60);

// Counts down to nothing; a wait for that has a bound.
class Countdown {
public:
    explicit Countdown(int count = 1) : left_(count) {}
    void down() {
        std::lock_guard lock(mu_);
        if (--left_ == 0) reached_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mu_);
        return reached_.wait_for(lock, kHang, [this] { return left_ <= 0; });
    }

private:
    std::mutex mu_;
    std::condition_variable reached_;
    int left_;
};

// The outcome of job k: odd jobs fail, even ones find their file current; observed names k.
FileCheck outcomeOf(std::size_t k) {
    FileCheck check;
    if (k % 2)
        check.current = fail("job " + std::to_string(k));
    else
        check.current = true;
    check.observed = cacheEntry{static_cast<std::int64_t>(k), 0, {}};
    return check;
}

// Job k's run: k % 3 + 1 copies of its outcome.
std::vector<FileCheck> outcomesOf(std::size_t k) { return std::vector<FileCheck>(k % 3 + 1, outcomeOf(k)); }

std::vector<FileCheck> gaveUp(std::size_t k) {
    return {FileCheck{fail("job " + std::to_string(k) + " waited in vain"), std::nullopt}};
}

void expectOutcomeOf(const FileCheck& check, std::size_t k) {
    ASSERT_TRUE(check.observed) << (check.current ? "no outcome" : check.current.error().text());
    EXPECT_EQ(check.observed->Size, static_cast<std::int64_t>(k));
    if (k % 2) {
        ASSERT_FALSE(check.current);
        EXPECT_EQ(check.current.error().text(), "job " + std::to_string(k));
    } else {
        ASSERT_TRUE(check.current);
        EXPECT_TRUE(*check.current);
    }
}

void expectOutcomesOf(const std::vector<FileCheck>& run, std::size_t k) {
    SCOPED_TRACE("job " + std::to_string(k));
    ASSERT_FALSE(run.empty());
    for (const auto& check : run) expectOutcomeOf(check, k);
    EXPECT_EQ(run.size(), k % 3 + 1);
}

TEST(CheckPoolTest, OutcomesComeInHandOutOrderWhateverOrderTheJobsFinish) {
    const std::vector<std::vector<std::size_t>> finishOrders = {
        {2, 1, 0}, {1, 2, 0}, {0, 2, 1}, {3, 1, 0, 2}, {5, 4, 3, 2, 1, 0},
    };
    for (const auto& order : finishOrders) {
        std::string trace = "finishing";
        for (std::size_t k : order) trace += " " + std::to_string(k);
        SCOPED_TRACE(trace);
        const std::size_t n = order.size();
        std::vector<Countdown> ended(n);
        // A thread for each job: every job but the first to finish waits for the one before it.
        CheckPool pool(n);
        for (std::size_t k = 0; k < n; ++k) {
            const auto p = std::ranges::find(order, k);
            Countdown* before = p == order.begin() ? nullptr : &ended[*(p - 1)];
            pool.give([k, before, &ended] {
                if (before && !before->wait()) return gaveUp(k);
                auto outcomes = outcomesOf(k);
                ended[k].down();
                return outcomes;
            });
        }
        for (std::size_t k = 0; k < n; ++k) expectOutcomesOf(pool.take(), k);
    }
}

TEST(CheckPoolTest, ManyJobsOnManyThreads) {
    constexpr std::size_t jobs = 3000, threads = 8, ahead = 64;
    // Every tenth job waits for the one after it: those two finish out of order on any machine.
    std::vector<Countdown> ended(jobs);
    CheckPool pool(threads);
    std::size_t taken = 0;
    // Handed out and taken back as the check does: the oldest is taken once enough are ahead.
    for (std::size_t k = 0; k < jobs; ++k) {
        pool.give([k, &ended] {
            if (k % 10 == 0 && k + 1 < jobs && !ended[k + 1].wait()) return gaveUp(k);
            auto outcomes = outcomesOf(k);
            ended[k].down();
            return outcomes;
        });
        if (k + 1 - taken >= ahead) expectOutcomesOf(pool.take(), taken++);
    }
    while (taken < jobs) expectOutcomesOf(pool.take(), taken++);
}

TEST(CheckPoolTest, OneThreadRunsTheJobsOneAtATimeInHandOutOrder) {
    constexpr std::size_t jobs = 200;
    std::vector<std::size_t> ran;  // written by the pool's thread, read once its outcomes are taken
    std::atomic<int> running = 0;
    std::atomic<bool> together = false;
    CheckPool pool(1);
    for (std::size_t k = 0; k < jobs; ++k)
        pool.give([k, &ran, &running, &together] {
            if (running++ != 0) together = true;
            ran.push_back(k);
            --running;
            return outcomesOf(k);
        });
    std::vector<std::size_t> handedOut;
    for (std::size_t k = 0; k < jobs; ++k) {
        expectOutcomesOf(pool.take(), k);
        handedOut.push_back(k);
    }
    EXPECT_EQ(ran, handedOut);
    EXPECT_FALSE(together);
}

// The jobs still queued are dropped: their callables destroyed, never called. Each running job
// waits for that before it returns, so none of its threads can reach the queue first.
TEST(CheckPoolTest, DestructorDropsQueuedJobsAndLetsRunningOnesFinish) {
    constexpr int queued = 4;
    struct Dropped {
        Countdown* all;
        ~Dropped() { all->down(); }
    };
    for (const std::size_t threads : {std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        Countdown started(static_cast<int>(threads)), dropped(queued);
        std::atomic<int> finished = 0, sawDrop = 0, queuedRan = 0;
        {
            CheckPool pool(threads);
            for (std::size_t r = 0; r < threads; ++r)
                pool.give([r, &started, &dropped, &finished, &sawDrop] {
                    started.down();
                    if (dropped.wait()) ++sawDrop;
                    ++finished;
                    return outcomesOf(r);
                });
            for (int q = 0; q < queued; ++q)
                pool.give([guard = std::make_shared<Dropped>(&dropped), &queuedRan] {
                    ++queuedRan;
                    return outcomesOf(0);
                });
            ASSERT_TRUE(started.wait()) << "the pool did not run a job on each thread";
        }
        EXPECT_EQ(finished.load(), static_cast<int>(threads));
        EXPECT_EQ(sawDrop.load(), static_cast<int>(threads)) << "queued jobs kept until the running ones returned";
        EXPECT_EQ(queuedRan.load(), 0);
    }
}

}  // namespace
}  // namespace runegate
