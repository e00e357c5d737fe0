#pragma once
// A Reader over bytes already in memory, which must outlive it.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/platform/reader.h"

namespace runegate {

class TextReader : public Reader {
public:
    explicit TextReader(std::string_view text) : rest_(text) {}

    Result<std::size_t> read(std::span<char> buffer) override {
        std::size_t n = std::min(buffer.size(), rest_.size());
        std::memcpy(buffer.data(), rest_.data(), n);
        rest_.remove_prefix(n);
        return n;
    }

private:
    std::string_view rest_;
};

}  // namespace runegate
