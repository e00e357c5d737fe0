#pragma once
// The download cap: one limiter shared by every transfer of a run, so that the bytes of all
// of them together arrive at no more than the rate set. Each read of a body takes its bytes
// from it and waits until they are paid for (a token bucket kept as the moment at which the
// bytes taken so far are paid for, as GCRA does): a transfer that takes more waits longer,
// and the others share what is left.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/platform/context.h"
#include "core/platform/error.h"

namespace runegate {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    // Bytes per second; 0 (or less) lifts the cap.
    void setRate(std::int64_t bytesPerSecond);
    std::int64_t rate() const;

    // n bytes arrived at now: how long after now their reader must wait before handing them
    // on. Time left idle counts for at most burstAllowance, so that a reader a little late
    // loses nothing and a pause never lets a flood through; the first bytes get no credit.
    Clock::duration reserve(std::int64_t n, Clock::time_point now);
    // reserve(n, Clock::now()), then that wait; fails once ctx is done.
    Status take(const Context& ctx, std::int64_t n);
    // The most that one read should ask for: enough to cost a sixteenth of a second, so that
    // the transfers take turns often and no wait is long.
    std::size_t readSize() const;

    static constexpr Clock::duration burstAllowance = std::chrono::milliseconds(100);

private:
    mutable std::mutex mu_;
    std::int64_t rate_ = 0;
    std::optional<Clock::time_point> paidUntil_;
};

// A cap in KB/s as a player writes it (1 KB = 1024 bytes): whole digits only, blanks around
// them allowed, "" or 0 for none. Answers bytes per second, nothing when text is no such number.
std::optional<std::int64_t> rateFromKB(std::string_view text);

}  // namespace runegate
