/*
 * Splits a stream into chunks at points its content decides. forEachChunk keeps a window of the
 * input in one buffer, asks nextCut how long the chunk at its front is, and hands that to the
 * sink.
 */
#include "core/store/chunker.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace runegate {

namespace {

constexpr std::size_t window = 64;  // bits in the hash: the bytes that the top bit depends on
constexpr std::size_t mostMax = 16 << 20;

// A mask of the hash's top `bits` bits.
std::uint64_t topBits(unsigned bits) { return bits == 0 ? 0 : ~std::uint64_t{0} << (64 - bits); }

}  // namespace

bool usableParams(const ChunkParams& p) {
    // min of at least 64 makes avg at least 128, so avgBits - 2 in nextCut can't go below zero.
    return p.min >= window && p.min < p.avg && p.avg < p.max && p.max <= mostMax && std::has_single_bit(p.avg);
}

std::size_t nextCut(const ChunkParams& p, std::span<const unsigned char> data) {
    const std::size_t end = std::min(data.size(), p.max);
    if (end <= p.min) return end;
    const unsigned avgBits = static_cast<unsigned>(std::countr_zero(p.avg));
    // For an avg of 65536, avgBits is 16: a cut needs 18 zero bits before avg and 14 after it.
    const std::uint64_t hard = topBits(avgBits + 2);
    const std::uint64_t easy = topBits(avgBits - 2);
    const std::size_t normal = std::min(end, p.avg);
    std::uint64_t hash = 0;
    // The first min bytes are never hashed. Byte i belongs to the chunk it ends, hence i + 1
    // below.
    std::size_t i = p.min;
    for (; i < normal; ++i) {
        hash = (hash << 1) + gearTable[data[i]];
        if ((hash & hard) == 0) return i + 1;
    }
    for (; i < end; ++i) {
        hash = (hash << 1) + gearTable[data[i]];
        if ((hash & easy) == 0) return i + 1;
    }
    return end;
}

Status forEachChunk(Reader& source, const ChunkParams& p, const ChunkSink& onChunk) {
    std::vector<char> buffer(2 * p.max);
    std::size_t start = 0, filled = 0;
    bool atEnd = false;
    for (;;) {
        // Fills up to p.max bytes or the end, so short reads can't change the cuts.
        while (!atEnd && filled - start < p.max) {
            // Also keeps the span passed to read from being empty, whose 0 would look like the
            // end.
            if (buffer.size() - filled < p.max) {  // make room: move the rest to the front
                std::memmove(buffer.data(), buffer.data() + start, filled - start);
                filled -= start;
                start = 0;
            }
            auto n = source.read(std::span(buffer).subspan(filled));
            if (!n) return fail(n.error());
            if (*n == 0) atEnd = true;
            filled += *n;
        }
        if (filled == start) return {};
        auto bytes = std::span(reinterpret_cast<const unsigned char*>(buffer.data()) + start, filled - start);
        std::size_t cut = nextCut(p, bytes);
        // The span points into the buffer, which later reads overwrite: the sink must copy what it
        // keeps.
        if (auto ok = onChunk(std::span<const char>(buffer.data() + start, cut)); !ok) return ok;
        start += cut;
    }
}

}  // namespace runegate
