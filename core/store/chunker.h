#pragma once
// Content-defined chunking: a gear rolling hash over the bytes picks the cut points, so the
// cuts follow the content and an insertion or deletion moves no cut after the next one.
// Normalised as in FastCDC: between min and avg bytes a cut needs avgBits + 2 zero bits of
// the hash, from avg to max it needs avgBits - 2, at max it is forced. The hash is
// h = (h << 1) + gear[byte], started afresh at the chunk's min-th byte; the bits tested are
// the hash's highest ones, which depend on the last 64 bytes only. Every cut point is part of
// the store format: the table and these rules must never change for a given format.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "core/platform/error.h"
#include "core/platform/reader.h"

namespace runegate {

extern const std::array<std::uint64_t, 256> gearTable;

struct ChunkParams {
    std::size_t min = 16 * 1024;
    std::size_t avg = 64 * 1024;  // a power of two
    std::size_t max = 256 * 1024;

    bool operator==(const ChunkParams&) const = default;
};

// Whether the chunker can work with p: 64 <= min < avg < max <= 16 MiB, avg a power of two.
bool usableParams(const ChunkParams& p);

// The length of the chunk that starts at data's first byte. data holds the rest of the input,
// or at least p.max bytes of it: the cut never depends on bytes past p.max.
std::size_t nextCut(const ChunkParams& p, std::span<const unsigned char> data);

// Cuts everything source delivers into chunks, in order, and hands each to onChunk; stops at
// the first error of either. Holds at most 2 * p.max bytes.
using ChunkSink = std::function<Status(std::span<const char>)>;
Status forEachChunk(Reader& source, const ChunkParams& p, const ChunkSink& onChunk);

}  // namespace runegate
