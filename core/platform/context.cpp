#include "core/platform/context.h"

#include <atomic>

namespace runegate {

struct Context::State {
    std::shared_ptr<const State> parent;
    std::atomic<bool> cancelled{false};
    std::optional<Clock::time_point> deadline;  // the earliest along the chain
};

const Error& errCanceled() {
    static const Error e("operation cancelled", ErrorKind::Final);
    return e;
}

const Error& errDeadlineExceeded() {
    static const Error e("time limit exceeded", ErrorKind::Transient, Fault::NoAnswer);
    return e;
}

Context Context::background() { return Context(std::make_shared<State>()); }

Context Context::withCancel() const {
    auto s = std::make_shared<State>();
    s->parent = state_;
    s->deadline = state_->deadline;
    return Context(std::move(s));
}

Context Context::withTimeout(Clock::duration limit) const {
    Context child = withCancel();
    auto at = Clock::now() + limit;
    // A limit can only shorten: 30 seconds under a parent with 5 left stays at 5.
    if (!child.state_->deadline || at < *child.state_->deadline) child.state_->deadline = at;
    return child;
}

void Context::cancel() const { state_->cancelled = true; }

std::optional<Error> Context::err() const {
    for (const State* s = state_.get(); s != nullptr; s = s->parent.get()) {
        if (s->cancelled) return errCanceled();
    }
    // Checked after the flags, so a context both cancelled and expired reports the cancel.
    if (state_->deadline && Clock::now() >= *state_->deadline) return errDeadlineExceeded();
    return std::nullopt;
}

std::optional<Context::Clock::time_point> Context::deadline() const { return state_->deadline; }

}  // namespace runegate
