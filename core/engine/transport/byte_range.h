#pragma once
// One range of bytes of a stored object, as asked for in a single-range GET: `Range:
// bytes=first-last`, both ends included. Only single ranges are ever asked for (hosts differ
// on multi-range requests), and only a 206 whose Content-Range names exactly that range is
// taken for it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace runegate {

struct ByteRange {
    std::int64_t first = 0;
    std::int64_t last = 0;  // included

    bool operator==(const ByteRange&) const = default;
};

// Wanted pieces of one object closer than this (bytes between them) are fetched in one range:
// reading the gap costs less than another request's round trip.
inline constexpr std::int64_t runGapLimit = std::int64_t{1} << 20;
// The most bytes one range spans, so that a range cut off costs little and requests stay even;
// a single piece larger than this is a range of its own.
inline constexpr std::int64_t runSpanLimit = std::int64_t{16} << 20;

// "bytes=<first>-<last>", the Range header's value.
std::string rangeHeaderValue(ByteRange range);

// Whether a Content-Range value answers range exactly: "bytes <first>-<last>/<length>" with
// the object's length greater than last, and objectSize itself when it is known; decimal
// numbers without leading zeros or signs, one blank after "bytes". A length of "*" never
// matches: a host that can't say how long the object is may be serving another one.
bool contentRangeMatches(std::string_view contentRange, ByteRange range,
                         std::optional<std::int64_t> objectSize = std::nullopt);

}  // namespace runegate
