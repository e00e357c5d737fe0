#pragma once
// How fast a download goes and how long it still needs, steady enough to read: the rate is
// weighted exponentially over a window of seconds and measured over stretches of at least
// half a second, so a burst of chunks or a short stall moves it only a little. The caller
// says when each count was heard, so a test sets the time; a stall shows only as counts keep
// being heard without growing (the engine reports every second, bytes or not).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace runegate {

class TransferRate {
public:
    using Clock = std::chrono::steady_clock;

    // How long the count may stay the same before the text says the server is awaited.
    static constexpr auto awaitedAfter = std::chrono::seconds(5);

    // A change of speed shows by about two thirds after window.
    explicit TransferRate(Clock::duration window = std::chrono::seconds(5));

    // The bytes transferred so far, heard at now. A count lower than the last one (an
    // attempt that started over) begins a new stretch from there.
    void update(std::int64_t done, Clock::time_point now);

    // Bytes a second; nothing until a first stretch has been measured.
    std::optional<double> bytesPerSecond() const { return rate_; }

    // Seconds to transfer remaining bytes at that rate; nothing while there is no rate or
    // it is 0.
    std::optional<double> secondsLeft(std::int64_t remaining) const;

    // Whether the last count heard came awaitedAfter or more after the count last changed.
    bool awaited() const;

private:
    Clock::duration window_;
    std::int64_t lastDone_ = 0;
    std::optional<Clock::time_point> changedAt_;  // when the count last changed, or was first heard
    Clock::time_point heardAt_;
    std::optional<Clock::time_point> stretchStart_;
    std::int64_t stretchDone_ = 0;
    std::optional<double> rate_;
};

// "2.4 MB/s, 1:05 left" (kB and MB of 1000 and 1,000,000 bytes; the time as m:ss, or h:mm:ss
// from an hour), for remaining bytes at rate's speed; empty while rate has none; "waiting for
// the server" once rate is awaited.
std::string speedAndTimeLeft(const TransferRate& rate, std::int64_t remaining);

}  // namespace runegate
