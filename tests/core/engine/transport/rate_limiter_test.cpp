#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/engine/transport/rate_limiter.h"

namespace runegate {
namespace {

using Clock = RateLimiter::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Transfers reading a body as fast as the line lets them, each read taking its bytes from one
// limiter at the moment they arrive: the bytes handed on by the end of span, on a clock that
// moves only as the simulation says.
struct Line {
    std::int64_t rate;        // the cap, bytes per second
    int transfers;            // reading at once
    std::int64_t readBytes;   // the most one read of the body brings
    milliseconds perRead;     // what the line itself takes per read
};

std::int64_t deliveredWithin(const Line& line, Clock::duration span) {
    RateLimiter limiter;
    limiter.setRate(line.rate);
    const Clock::time_point start{};  // a fake clock: no real time passes
    std::vector<Clock::time_point> ready(static_cast<std::size_t>(line.transfers), start);
    std::int64_t delivered = 0;
    for (int step = 0;; ++step) {
        auto next = std::min_element(ready.begin(), ready.end());
        // Reads of varying size, as a network gives them, asking no more than the limiter says.
        const auto most = std::min<std::int64_t>(line.readBytes, static_cast<std::int64_t>(limiter.readSize()));
        const std::int64_t n = std::max<std::int64_t>(1, most - (step * 7919) % (most / 2 + 1));
        const Clock::time_point arrived = *next + line.perRead;
        const Clock::time_point handedOn = arrived + limiter.reserve(n, arrived);
        if (handedOn > start + span) return delivered;
        delivered += n;
        *next = handedOn;
    }
}

TEST(RateLimiterTest, HoldsEveryRunOfTransfersToTheCap) {
    const std::vector<Line> lines = {
        {128 * 1024, 1, 16 * 1024, milliseconds(0)},
        {128 * 1024, 4, 8 * 1024, milliseconds(0)},
        {2 * 1024 * 1024, 4, 128 * 1024, milliseconds(1)},
        {50 * 1024, 16, 64 * 1024, milliseconds(0)},  // buffers larger than a second's worth
        {10 * 1024 * 1024, 8, 64 * 1024, milliseconds(2)},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE("rate " + std::to_string(line.rate) + ", transfers " + std::to_string(line.transfers));
        for (auto span : {seconds(3), seconds(10)}) {
            const double measured = static_cast<double>(deliveredWithin(line, span)) / static_cast<double>(span.count());
            EXPECT_LE(measured, line.rate * 1.1);
            EXPECT_GE(measured, line.rate * 0.9);
        }
    }
}

TEST(RateLimiterTest, APauseLetsNoFloodThrough) {
    RateLimiter limiter;
    const std::int64_t rate = 100 * 1024;
    limiter.setRate(rate);
    Clock::time_point now{};
    EXPECT_EQ(limiter.reserve(rate, now), seconds(1));  // the first bytes get no credit
    now += seconds(60);
    // After a minute idle, no more than the burst allowance's worth passes without a wait.
    std::int64_t free = 0;
    while (limiter.reserve(1024, now) == Clock::duration::zero()) free += 1024;
    EXPECT_LE(free, rate * std::chrono::duration<double>(RateLimiter::burstAllowance).count() + 1024);
}

TEST(RateLimiterTest, NoCapNeverWaits) {
    RateLimiter limiter;
    EXPECT_EQ(limiter.reserve(std::int64_t{1} << 40, Clock::time_point{}), Clock::duration::zero());
    limiter.setRate(1024);
    limiter.setRate(0);
    EXPECT_EQ(limiter.reserve(std::int64_t{1} << 40, Clock::time_point{}), Clock::duration::zero());
    EXPECT_GE(limiter.readSize(), std::size_t{1} << 20);
}

TEST(RateLimiterTest, ReadsCostASmallPartOfASecond) {
    RateLimiter limiter;
    limiter.setRate(16 * 1024 * 1024);
    EXPECT_EQ(limiter.readSize(), 1024u * 1024u);
    limiter.setRate(100);  // a tiny cap still reads whole kilobytes
    EXPECT_EQ(limiter.readSize(), 1024u);
}

TEST(RateLimiterTest, ReadsACapInKilobytesASecond) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> bytes;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"0", 0},
        {"2048", 2048 * 1024},
        {"  100\t", 100 * 1024},
        {"99999999999999999999", std::nullopt},  // past what the type holds
        {"1099511627777", (std::int64_t{1} << 40) * 1024},  // beyond any line: held at the largest
        {"-5", std::nullopt},
        {"2 MB", std::nullopt},
        {"1.5", std::nullopt},
        {"abc", std::nullopt},
        {"+5", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(rateFromKB(c.text), c.bytes) << '"' << c.text << '"';
}

}  // namespace
}  // namespace runegate
