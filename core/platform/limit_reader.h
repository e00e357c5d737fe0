#pragma once
// A Reader that reports the end of the data once `limit` bytes have passed through.

#include <algorithm>
#include <cstdint>

#include "core/platform/reader.h"

namespace runegate {

class LimitReader : public Reader {
public:
    LimitReader(Reader& source, std::int64_t limit) : source_(source), left_(limit) {}

    Result<std::size_t> read(std::span<char> buffer) override {
        if (left_ <= 0) return std::size_t{0};
        auto want = static_cast<std::size_t>(std::min<std::int64_t>(left_, static_cast<std::int64_t>(buffer.size())));
        auto n = source_.read(buffer.first(want));
        if (n) left_ -= static_cast<std::int64_t>(*n);
        return n;
    }

private:
    Reader& source_;
    std::int64_t left_;
};

}  // namespace runegate
