#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/ui_state.h"
#include "launcher_fixture.h"

namespace runegate {
namespace {

using namespace testing;
using namespace std::chrono_literals;

class RefreshTest : public LauncherTest {
protected:
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};

    void SetUp() override {
        LauncherTest::SetUp();
        launcher.clock = [this] { return now; };
        refresh(true);  // a known last request, whatever earlier tests left
    }
    // Whether a request at this moment reached the window.
    bool requestAt(std::chrono::milliseconds since, bool force) {
        now = std::chrono::steady_clock::time_point(std::chrono::hours(1000)) + since;
        int before = repaints();
        refresh(force);
        return repaints() > before;
    }
};

TEST_F(RefreshTest, UnforcedRequestsPassAtMostEvery33Milliseconds) {
    struct Step {
        int at;  // ms after the forced request of SetUp
        bool force;
        bool posts;
    };
    const std::vector<Step> steps = {
        {10, false, false},  // too soon after the forced one
        {32, false, false},
        {33, false, true},   // exactly 33 ms passes
        {43, false, false},  // measured from the last one let through, not from dropped ones
        {53, false, false},
        {63, false, false},
        {66, false, true},
        {67, true, true},    // forced always passes...
        {99, false, false},  // ...and restarts the interval
        {100, false, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        EXPECT_EQ(requestAt(std::chrono::milliseconds(step.at), step.force), step.posts);
    }
}

TEST_F(RefreshTest, WithoutWindowNothingIsPostedButTheTimeIsStamped) {
    auto repaint = std::exchange(launcher.window.repaint, nullptr);
    EXPECT_FALSE(requestAt(40ms, false));
    launcher.window.repaint = repaint;
    EXPECT_FALSE(requestAt(50ms, false));  // 10 ms after the unposted request
    EXPECT_TRUE(requestAt(73ms, false));
}

TEST_F(RefreshTest, WritersSetTheirFieldsAndForceARepaint) {
    int before = repaints();
    setStatus("Update failed: x", true);
    EXPECT_EQ(shown().status, "Update failed: x");
    EXPECT_TRUE(shown().statusIsError);
    EXPECT_FALSE(shown().canPlay);
    allowPlay();
    EXPECT_TRUE(shown().canPlay);
    EXPECT_EQ(repaints(), before + 2);  // both at the same instant, both forced
}

TEST_F(RefreshTest, PostedChangesReachTheWindowInOrderOnlyWhenItTakesThem) {
    setStatus("first", false);
    postChange([](UiState& s) { s.status += ", second"; }, false);
    setStatus(shown().status + ", third", true);
    EXPECT_EQ(shown().status, "first, second, third");
    EXPECT_TRUE(shown().statusIsError);

    // A change waits in the queue, whether or not its repaint request went through.
    UiState other;
    postChange([](UiState& s) { s.loginStatus = 1; }, false);
    EXPECT_EQ(other.loginStatus, 0);
    applyPostedChanges(other);
    EXPECT_EQ(other.loginStatus, 1);
    applyPostedChanges(other = UiState{});
    EXPECT_EQ(other.loginStatus, 0) << "a change is applied once";
}

TEST_F(RefreshTest, ChangesPostedFromManyThreadsAllArrive) {
    constexpr int threads = 4, each = 500;
    std::atomic<int> done = 0;
    std::vector<std::jthread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&done] {
            for (int i = 0; i < each; ++i) postChange([](UiState& s) { ++s.gameStatus; }, false);
            ++done;
        });
    }
    // The window takes changes while they are being posted.
    while (done < threads) shown();
    posters.clear();
    EXPECT_EQ(shown().gameStatus, threads * each);
}

TEST(FracTest, QuotientBetweenZeroAndOne) {
    struct Row {
        std::int64_t done, total;
        double want;
    };
    const std::vector<Row> rows = {
        {0, 0, 0}, {5, 0, 0}, {5, -1, 0}, {0, 10, 0}, {1, 4, 0.25}, {10, 10, 1}, {11, 10, 1},
        {std::int64_t{1} << 40, std::int64_t{1} << 41, 0.5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.done) + "/" + std::to_string(row.total));
        EXPECT_DOUBLE_EQ(frac(row.done, row.total), row.want);
    }
}

}  // namespace
}  // namespace runegate
