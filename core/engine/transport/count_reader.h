#pragma once

#include <cstdint>
#include <functional>

#include "core/platform/reader.h"

namespace runegate {

// Passes reads through and tells fn the size of every read that delivered bytes.
class countReader : public Reader {
public:
    countReader(Reader& r, std::function<void(std::int64_t)> fn) : r_(r), fn_(std::move(fn)) {}

    Result<std::size_t> read(std::span<char> buffer) override {
        auto n = r_.read(buffer);
        if (n && *n > 0) fn_(static_cast<std::int64_t>(*n));
        return n;
    }

private:
    Reader& r_;
    std::function<void(std::int64_t)> fn_;
};

}  // namespace runegate
