#include "core/engine/api/transfer_rate.h"

#include <gtest/gtest.h>

#include <vector>

namespace runegate {
namespace {

using namespace std::chrono_literals;
using Clock = TransferRate::Clock;

const Clock::time_point start{std::chrono::hours(1)};

// Feeds rate the counts of a transfer going at bytesPerSecond for the given time, a count
// every step; returns the count reached. A test reads the rate where it likes.
struct Transfer {
    TransferRate rate;
    Clock::time_point now = start;
    double done = 0;

    Transfer() { rate.update(0, now); }
    void run(double bytesPerSecond, Clock::duration length, Clock::duration step = 100ms) {
        for (Clock::duration t{}; t < length; t += step) {
            now += step;
            done += bytesPerSecond * std::chrono::duration<double>(step).count();
            rate.update(static_cast<std::int64_t>(done), now);
        }
    }
};

TEST(TransferRateTest, NothingUntilAFirstStretchIsMeasured) {
    TransferRate rate;
    EXPECT_FALSE(rate.bytesPerSecond());
    rate.update(0, start);
    rate.update(300'000, start + 200ms);  // too short a stretch to tell
    EXPECT_FALSE(rate.bytesPerSecond());
    EXPECT_FALSE(rate.secondsLeft(1000));
    EXPECT_EQ(speedAndTimeLeft(rate, 1000), "");
    rate.update(500'000, start + 500ms);
    ASSERT_TRUE(rate.bytesPerSecond());
    EXPECT_DOUBLE_EQ(*rate.bytesPerSecond(), 1'000'000);
}

TEST(TransferRateTest, ASteadyTransferReadsSteadyHowEverTheCountsArrive) {
    struct Row {
        const char* name;
        Clock::duration step;
    };
    const std::vector<Row> rows = {{"many small reports", 10ms}, {"a report a stretch", 500ms}, {"rare reports", 3s}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Transfer transfer;
        transfer.run(2'000'000, 30s, row.step);
        ASSERT_TRUE(transfer.rate.bytesPerSecond());
        EXPECT_NEAR(*transfer.rate.bytesPerSecond(), 2'000'000, 1);
    }
}

TEST(TransferRateTest, ChunksLandingUnevenlyMoveTheRateLittle) {
    // 1 MB/s on average, in chunks of 250 kB that land at uneven gaps: one chunk alone would
    // read anything from 0.36 to 25 MB/s.
    const std::vector<Clock::duration> gaps = {40ms, 460ms, 10ms, 700ms, 120ms, 400ms, 30ms, 240ms};
    Transfer transfer;
    transfer.run(1'000'000, 10s);
    for (int round = 0; round < 10; ++round) {
        for (Clock::duration gap : gaps) {
            transfer.now += gap;
            transfer.done += 250'000;
            transfer.rate.update(static_cast<std::int64_t>(transfer.done), transfer.now);
            EXPECT_NEAR(*transfer.rate.bytesPerSecond(), 1'000'000, 100'000) << "round " << round;
        }
    }
}

TEST(TransferRateTest, AChangeOfSpeedShowsOverTheWindow) {
    Transfer transfer;  // the default window: 5 s
    transfer.run(1'000'000, 20s);
    transfer.run(2'000'000, 1s);
    EXPECT_LT(*transfer.rate.bytesPerSecond(), 1'300'000) << "not at once";
    transfer.run(2'000'000, 4s);
    // After one window about two thirds of the way: 1 + (1 - 1/e) MB/s.
    EXPECT_NEAR(*transfer.rate.bytesPerSecond(), 1'632'000, 30'000);
    transfer.run(2'000'000, 25s);
    EXPECT_NEAR(*transfer.rate.bytesPerSecond(), 2'000'000, 20'000);

    transfer.run(0, 5s);  // a stall slows it as smoothly
    EXPECT_NEAR(*transfer.rate.bytesPerSecond(), 2'000'000 / 2.718, 30'000);
}

TEST(TransferRateTest, ACountThatGoesBackStartsAFreshStretch) {
    Transfer transfer;
    transfer.run(1'000'000, 10s);
    transfer.now += 100ms;
    transfer.rate.update(static_cast<std::int64_t>(transfer.done) - 3'000'000, transfer.now);  // an attempt over
    EXPECT_NEAR(*transfer.rate.bytesPerSecond(), 1'000'000, 1) << "unchanged, never negative";
    transfer.done -= 3'000'000;
    transfer.run(1'000'000, 5s);
    EXPECT_NEAR(*transfer.rate.bytesPerSecond(), 1'000'000, 1);
}

TEST(TransferRateTest, TimeLeftAndItsText) {
    struct Row {
        double bytesPerSecond;
        std::int64_t remaining;
        std::optional<double> seconds;
        std::string text;
    };
    const std::vector<Row> rows = {
        {2'400'000, 156'000'000, 65, "2.4 MB/s, 1:05 left"},
        {410'000, 4'100'000, 10, "410 kB/s, 0:10 left"},
        {1'000'000, 3'601'000'000, 3601, "1.0 MB/s, 1:00:01 left"},
        {1'000'000, 1'500'000, 1.5, "1.0 MB/s, 0:02 left"},  // a second begun is a second left
        {1'000'000, 0, 0, "1.0 MB/s, 0:00 left"},
        {1'000'000, -5, 0, "1.0 MB/s, 0:00 left"},
        {0, 1'000'000, std::nullopt, "0 kB/s"},  // stalled: no time to tell
        {100, 100'000'000'000, 1e9, "0 kB/s"},  // more than a day says nothing
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TransferRate rate;
        rate.update(0, start);
        rate.update(static_cast<std::int64_t>(row.bytesPerSecond), start + 1s);
        if (row.seconds) {
            ASSERT_TRUE(rate.secondsLeft(row.remaining));
            EXPECT_DOUBLE_EQ(*rate.secondsLeft(row.remaining), *row.seconds);
        } else {
            EXPECT_FALSE(rate.secondsLeft(row.remaining));
        }
        EXPECT_EQ(speedAndTimeLeft(rate, row.remaining), row.text);
    }
}

// A stall shows at once: each count heard without a new byte lowers the rate and raises the
// time left, and after a few seconds without a byte the text says the server is awaited.
TEST(TransferRateTest, AStallLowersTheRateUntilTheServerIsAwaited) {
    Transfer transfer;
    transfer.run(300'000, 10s);
    const std::int64_t remaining = 600'000;
    EXPECT_EQ(speedAndTimeLeft(transfer.rate, remaining), "300 kB/s, 0:02 left");
    double rate = *transfer.rate.bytesPerSecond();
    double left = *transfer.rate.secondsLeft(remaining);
    for (int second = 1; second <= 8; ++second) {
        SCOPED_TRACE(second);
        transfer.run(0, 1s, 1s);  // the same count, a second later
        EXPECT_LT(*transfer.rate.bytesPerSecond(), rate);
        EXPECT_GT(*transfer.rate.secondsLeft(remaining), left);
        rate = *transfer.rate.bytesPerSecond();
        left = *transfer.rate.secondsLeft(remaining);
        const std::string text = speedAndTimeLeft(transfer.rate, remaining);
        if (second < 5)
            EXPECT_NE(text, "waiting for the server");
        else
            EXPECT_EQ(text, "waiting for the server");
    }
    transfer.run(300'000, 1s);  // bytes again: a rate again
    EXPECT_TRUE(speedAndTimeLeft(transfer.rate, remaining).ends_with(" left"));
}

}  // namespace
}  // namespace runegate
