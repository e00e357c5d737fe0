#pragma once
// In-memory Readers for stream parsers: data handed out in pieces of a chosen size (to
// cross every buffer boundary), optionally followed by a read error instead of the end.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "core/platform/reader.h"

namespace runegate::testing {

class ScriptedReader : public Reader {
public:
    explicit ScriptedReader(std::string data, std::size_t piece = SIZE_MAX,
                            std::optional<Error> errorAtEnd = std::nullopt)
        : data_(std::move(data)), piece_(piece), errorAtEnd_(std::move(errorAtEnd)) {}

    Result<std::size_t> read(std::span<char> buffer) override {
        if (pos_ == data_.size() && errorAtEnd_) return fail(*errorAtEnd_);
        std::size_t n = std::min({buffer.size(), piece_, data_.size() - pos_});
        std::memcpy(buffer.data(), data_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    std::string data_;
    std::size_t piece_;
    std::optional<Error> errorAtEnd_;
    std::size_t pos_ = 0;
};

// An endless run of one byte, counting what it has handed out.
class EndlessReader : public Reader {
public:
    explicit EndlessReader(char fill) : fill_(fill) {}

    Result<std::size_t> read(std::span<char> buffer) override {
        std::fill(buffer.begin(), buffer.end(), fill_);
        delivered_ += buffer.size();
        return buffer.size();
    }
    std::size_t delivered() const { return delivered_; }

private:
    char fill_;
    std::size_t delivered_ = 0;
};

}  // namespace runegate::testing
