/*
 * Writes the Range header for one span of bytes and checks a Content-Range answer against it. The
 * check consumes the text from the left, number by number, and refuses at the first mismatch.
 */
#include "core/engine/transport/byte_range.h"

#include <charconv>

namespace runegate {

namespace {

// The number text starts with, up to stop; none when it is not one in the plain form.
bool takeNumber(std::string_view& text, char stop, std::int64_t& out) {
    const auto end = stop == '\0' ? text.size() : text.find(stop);
    // A minus sign before the first number puts the stop at 0, so it is refused here like an empty
    // number.
    if (end == std::string_view::npos || end == 0) return false;
    const std::string_view digits = text.substr(0, end);
    if (digits.size() > 1 && digits[0] == '0') return false;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return false;
    // The stop character goes too: "0-99/500" leaves "99/500", then "500".
    text.remove_prefix(stop == '\0' ? end : end + 1);
    return true;
}

}  // namespace

std::string rangeHeaderValue(ByteRange range) {
    return "bytes=" + std::to_string(range.first) + "-" + std::to_string(range.last);
}

bool contentRangeMatches(std::string_view text, ByteRange range, std::optional<std::int64_t> objectSize) {
    constexpr std::string_view unit = "bytes ";
    if (!text.starts_with(unit)) return false;
    text.remove_prefix(unit.size());
    std::int64_t first = -1, last = -1, length = -1;
    if (!takeNumber(text, '-', first) || !takeNumber(text, '/', last)) return false;
    if (first != range.first || last != range.last) return false;
    if (text.starts_with('-') || !takeNumber(text, '\0', length)) return false;
    // last is included, so a range ending at 499 needs a length of at least 500.
    return text.empty() && length > last && (!objectSize || length == *objectSize);
}

}  // namespace runegate
