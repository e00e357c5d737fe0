#pragma once
// One range of bytes of a stored object, as asked for in a single-range GET: `Range:
// bytes=first-last`, both ends included. Only single ranges are ever asked for (hosts differ
// on multi-range requests), and only a 206 whose Content-Range names exactly that range is
// taken for it.

#include <cstdint>
#include <string>
#include <string_view>

namespace runegate {

struct ByteRange {
    std::int64_t first = 0;
    std::int64_t last = 0;  // included

    bool operator==(const ByteRange&) const = default;
};

// "bytes=<first>-<last>", the Range header's value.
std::string rangeHeaderValue(ByteRange range);

// Whether a Content-Range value answers range exactly: "bytes <first>-<last>/<length>" with
// the object's length greater than last, or "*" for it; decimal numbers without leading
// zeros or signs, one blank after "bytes".
bool contentRangeMatches(std::string_view contentRange, ByteRange range);

}  // namespace runegate
