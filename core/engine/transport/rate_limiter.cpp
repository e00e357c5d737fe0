/*
 * Holds the threads sharing one limiter to a common rate. Each take books its bytes on a single
 * timeline under the mutex, then sleeps without the lock until its booking is paid for. A rate of
 * 0 means no cap.
 */
#include "core/engine/transport/rate_limiter.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <thread>

namespace runegate {

namespace {

// How long a wait goes without looking at its context.
constexpr auto waitSlice = std::chrono::milliseconds(50);
// Past this a cap in KB/s is no cap anyone can reach, and its bytes would overflow.
constexpr std::int64_t mostKB = std::int64_t{1} << 40;

}  // namespace

void RateLimiter::setRate(std::int64_t bytesPerSecond) {
    std::lock_guard lock(mu_);
    rate_ = std::max<std::int64_t>(bytesPerSecond, 0);
}

std::int64_t RateLimiter::rate() const {
    std::lock_guard lock(mu_);
    return rate_;
}

RateLimiter::Clock::duration RateLimiter::reserve(std::int64_t n, Clock::time_point now) {
    std::lock_guard lock(mu_);
    if (rate_ <= 0 || n <= 0) return Clock::duration::zero();
    // Bookings queue behind a paidUntil_ still ahead of now; one long past is pulled up, so idle
    // time earns no more credit than burstAllowance.
    Clock::time_point from = paidUntil_ ? std::max(*paidUntil_, now - burstAllowance) : now;
    const auto cost = std::chrono::duration<double>(static_cast<double>(n) / static_cast<double>(rate_));
    paidUntil_ = from + std::chrono::duration_cast<Clock::duration>(cost);
    // At 1000 bytes/s, 500 bytes booked with paidUntil_ 0.2 s ahead move it to 0.7 s ahead, which
    // is the wait.
    return std::max(*paidUntil_ - now, Clock::duration::zero());
}

Status RateLimiter::take(const Context& ctx, std::int64_t n) {
    const auto start = Clock::now();
    const auto until = start + reserve(n, start);
    for (;;) {
        if (auto err = ctx.err()) return fail(*err);
        const auto now = Clock::now();
        if (now >= until) return {};
        // Sleeping in slices lets a cancelled context end a long wait early; its booking stays on
        // the timeline.
        std::this_thread::sleep_for(std::min<Clock::duration>(until - now, waitSlice));
    }
}

std::size_t RateLimiter::readSize() const {
    const std::int64_t rate = this->rate();
    if (rate <= 0) return std::numeric_limits<std::size_t>::max();
    // A sixteenth of a second's bytes, but at least 1024: a rate of 1,600,000 gives reads of
    // 100,000.
    return static_cast<std::size_t>(std::max<std::int64_t>(rate / 16, 1024));
}

std::optional<std::int64_t> rateFromKB(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return 0;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    std::int64_t kb = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), kb);
    if (ec != std::errc() || end != text.data() + text.size() || kb < 0) return std::nullopt;
    // Clamping comes before multiplying: 2^40 * 1024 is 2^50, which fits.
    return std::min(kb, mostKB) * 1024;
}

}  // namespace runegate
