#pragma once

#include <algorithm>

#include "core/engine/transport/rate_limiter.h"
#include "core/platform/context.h"
#include "core/platform/reader.h"

namespace runegate {

// Passes a body's reads through the run's download cap: each read asks for no more than the
// limiter's read size, and hands its bytes on once they are paid for. Without a cap when it
// is made, it passes reads straight through.
class ThrottledReader : public Reader {
public:
    ThrottledReader(Reader& r, RateLimiter& limiter, const Context& ctx)
        : r_(r), limiter_(limiter.rate() > 0 ? &limiter : nullptr), ctx_(ctx) {}

    Result<std::size_t> read(std::span<char> buffer) override {
        if (!limiter_) return r_.read(buffer);
        auto n = r_.read(buffer.first(std::min(buffer.size(), limiter_->readSize())));
        if (!n || *n == 0) return n;
        if (auto paid = limiter_->take(ctx_, static_cast<std::int64_t>(*n)); !paid) return fail(paid.error());
        return n;
    }

private:
    Reader& r_;
    RateLimiter* limiter_;
    const Context& ctx_;
};

}  // namespace runegate
