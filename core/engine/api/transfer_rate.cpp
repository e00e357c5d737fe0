/*
 * Smooths a running byte count into a speed and words it for the player. An update may close a
 * stretch and blend its speed into the rate; speedAndTimeLeft then reads that rate, unless the
 * count has stood still too long. Times come from the caller and are expected in rising order.
 */
#include "core/engine/api/transfer_rate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace runegate {

namespace {

// Shorter stretches would weigh the moment a chunk happens to land.
constexpr auto shortestStretch = std::chrono::milliseconds(500);

double seconds(TransferRate::Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string speedText(double bytesPerSecond) {
    char text[32];
    if (bytesPerSecond >= 1e6) {
        std::snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.0f kB/s", bytesPerSecond / 1e3);
    }
    return text;
}

std::string timeText(double secondsLeft) {
    // Rounded up, so 0.2 seconds left shows as 0:01 and not 0:00.
    const auto total = static_cast<long long>(std::ceil(secondsLeft));
    char text[48];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

}  // namespace

TransferRate::TransferRate(Clock::duration window) : window_(window) {}

void TransferRate::update(std::int64_t done, Clock::time_point now) {
    // Compared before lastDone_ is overwritten. A lower count is a change too.
    if (!changedAt_ || done != lastDone_) changedAt_ = now;
    lastDone_ = done;
    heardAt_ = now;
    if (!stretchStart_ || done < stretchDone_) {
        stretchStart_ = now;
        stretchDone_ = done;
        return;
    }
    const Clock::duration elapsed = now - *stretchStart_;
    // The stretch stays open, so its bytes are counted with those of a later update.
    if (elapsed < shortestStretch) return;
    const double measured = static_cast<double>(done - stretchDone_) / seconds(elapsed);
    // The weight a stretch earns grows with its length, so the outcome does not depend on
    // how often counts arrive.
    const double weight = 1 - std::exp(-seconds(elapsed) / seconds(window_));
    // With a window of 5 s, a stretch of 1 s weighs about 0.18: a rate of 1.0 MB/s that measures
    // 2.0 MB/s moves to about 1.18. The first measurement is taken whole.
    rate_ = rate_ ? *rate_ + weight * (measured - *rate_) : measured;
    stretchStart_ = now;
    stretchDone_ = done;
}

std::optional<double> TransferRate::secondsLeft(std::int64_t remaining) const {
    // A rate of 0 would mean dividing by zero.
    if (!rate_ || *rate_ <= 0) return std::nullopt;
    return static_cast<double>(std::max<std::int64_t>(remaining, 0)) / *rate_;
}

bool TransferRate::awaited() const { return changedAt_ && heardAt_ - *changedAt_ >= awaitedAfter; }

std::string speedAndTimeLeft(const TransferRate& rate, std::int64_t remaining) {
    if (rate.awaited()) return "waiting for the server";
    auto speed = rate.bytesPerSecond();
    if (!speed) return "";
    auto left = rate.secondsLeft(remaining);
    if (!left || *left > 24 * 3600) return speedText(*speed);  // more than a day tells nothing
    return speedText(*speed) + ", " + timeText(*left) + " left";
}

}  // namespace runegate
