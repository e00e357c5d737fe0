#pragma once
// The one planner of range requests, for the members of a pack and the members of a bundle
// alike: pieces of one object, in the order they lie in it, cut into runs that one single-range
// GET each fetches. A gap of fewer than runGapLimit bytes is fetched with its neighbours, no run
// grows past runSpanLimit bytes (a single piece larger than that is a run of its own), and a
// piece that overlaps the one before starts a run of its own, since one stream can't give it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace runegate {

// Bytes [begin, end) of the object.
struct Piece {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

// Pieces [first, last) of the list, fetched as the bytes [begin, end).
struct PieceRun {
    std::size_t first = 0;
    std::size_t last = 0;
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

std::vector<PieceRun> planRanges(std::span<const Piece> pieces);

}  // namespace runegate
