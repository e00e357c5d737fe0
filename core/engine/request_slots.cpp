#include "core/engine/request_slots.h"

#include <algorithm>
#include <chrono>

namespace runegate {

namespace {

// How often a wait for a slot looks at its context: a cancelled run stops waiting this soon.
constexpr auto cancelPoll = std::chrono::milliseconds(50);

}  // namespace

RequestSlots::Held& RequestSlots::Held::operator=(Held&& other) noexcept {
    if (this != &other) {
        if (owner_) owner_->giveBack();
        owner_ = std::exchange(other.owner_, nullptr);
    }
    return *this;
}

RequestSlots::Held::~Held() {
    if (owner_) owner_->giveBack();
}

void RequestSlots::setLimit(unsigned limit) {
    std::lock_guard lock(mu_);
    free_ = std::max(1u, limit);
}

Result<RequestSlots::Held> RequestSlots::take(const Context& ctx) {
    std::unique_lock lock(mu_);
    while (free_ == 0) {
        if (auto err = ctx.err()) return fail(*err);
        freed_.wait_for(lock, cancelPoll);
    }
    if (auto err = ctx.err()) return fail(*err);
    --free_;
    return Held(this);
}

void RequestSlots::giveBack() {
    {
        std::lock_guard lock(mu_);
        ++free_;
    }
    freed_.notify_one();
}

}  // namespace runegate
