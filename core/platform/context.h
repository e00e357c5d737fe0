#pragma once
// A cancellation context: a cancel flag plus an optional deadline, passed to every network
// call. A context derived with a time limit keeps its parent's flag and deadline too, and
// stays in force after the call that made it returns, so a limit set for a request also
// bounds the reading of its body.

#include <chrono>
#include <memory>
#include <optional>

#include "core/platform/error.h"

namespace runegate {

class Context {
public:
    using Clock = std::chrono::steady_clock;

    static Context background();

    // A child that is done when this one is, or when `limit` has passed from now.
    Context withTimeout(Clock::duration limit) const;
    // A child that can be cancelled on its own with cancel().
    Context withCancel() const;

    void cancel() const;

    // Absent while the context is live; otherwise errCanceled() or errDeadlineExceeded().
    std::optional<Error> err() const;
    bool done() const { return err().has_value(); }
    std::optional<Clock::time_point> deadline() const;

private:
    struct State;
    explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

const Error& errCanceled();
const Error& errDeadlineExceeded();

}  // namespace runegate
