#pragma once
// An in-memory body for tests. It hands out its text in reads of at most `chunk` bytes, then
// reports the end of the data or, when told to, an error on that and every later read (a
// body cut off by a time limit, or one that must not be read past its document).

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/platform/error.h"
#include "core/platform/reader.h"

namespace runegate::testing {

class StringReader : public Reader {
public:
    explicit StringReader(std::string text, std::size_t chunk = std::numeric_limits<std::size_t>::max())
        : text_(std::move(text)), chunk_(std::max<std::size_t>(chunk, 1)) {}

    // After the text, every read fails with error instead of reporting the end.
    StringReader& failAtEnd(Error error) {
        endError_ = std::move(error);
        return *this;
    }

    Result<std::size_t> read(std::span<char> buffer) override {
        ++reads_;
        if (pos_ == text_.size()) {
            readPastText_ = true;
            if (endError_) return fail(*endError_);
            return 0;
        }
        std::size_t n = std::min({buffer.size(), chunk_, text_.size() - pos_});
        std::memcpy(buffer.data(), text_.data() + pos_, n);
        pos_ += n;
        return n;
    }

    std::size_t reads() const { return reads_; }
    // True once a read came after the whole text had been handed out.
    bool readPastText() const { return readPastText_; }

private:
    std::string text_;
    std::size_t chunk_;
    std::size_t pos_ = 0;
    std::optional<Error> endError_;
    std::size_t reads_ = 0;
    bool readPastText_ = false;
};

}  // namespace runegate::testing
