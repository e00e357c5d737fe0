/*
 * Hands out lines as views into one fixed buffer. next() searches the bytes not yet scanned for
 * "\n" and, finding none, has fill() make room and read more. Throughout, start_ <= scanned_ <=
 * end_ holds. Since fill() moves bytes, a view must be used before the next call.
 */
#include "core/ini/line_scanner.h"

#include <algorithm>
#include <cstring>

namespace runegate {

LineScanner::LineScanner(Reader& in) : in_(in), buffer_(kLineLimit) {}

Result<std::optional<std::string_view>> LineScanner::next() {
    for (;;) {
        if (error_) return fail(*error_);
        auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(scanned_);
        auto last = buffer_.begin() + static_cast<std::ptrdiff_t>(end_);
        auto lineFeed = std::find(first, last, '\n');
        if (lineFeed != last) return takeLine(static_cast<std::size_t>(lineFeed - buffer_.begin()));
        // The search resumes here after the next fill, so no byte is searched twice.
        scanned_ = end_;

        if (atEnd_) {
            // Data ending in "\n" yields no extra empty line. An unterminated last line keeps its
            // "\r".
            if (start_ == end_) return std::nullopt;
            std::string_view line(buffer_.data() + start_, end_ - start_);
            start_ = scanned_ = end_;
            return line;
        }
        // A full buffer without "\n" means that this line has reached the limit.
        if (end_ - start_ == buffer_.size()) {
            error_ = Error("line too long: 65,536 bytes or more");
            continue;
        }
        if (Status filled = fill(); !filled) error_ = filled.error();
    }
}

std::optional<std::string_view> LineScanner::takeLine(std::size_t lineFeed) {
    std::string_view line(buffer_.data() + start_, lineFeed - start_);
    start_ = scanned_ = lineFeed + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// Moves the unfinished line to the front and reads into the space after it.
Status LineScanner::fill() {
    if (start_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        scanned_ -= start_;
        start_ = 0;
    }
    // next() has ruled out a full buffer, so the span is never empty and 0 bytes means the end.
    auto n = in_.read(std::span<char>(buffer_.data() + end_, buffer_.size() - end_));
    if (!n) return fail(n.error());
    if (*n == 0) atEnd_ = true;
    end_ += *n;
    return {};
}

}  // namespace runegate
