// The pack index decoder on arbitrary bytes, for a file and a gzip copy of the sizes the bytes
// claim, cut with small parameters so that valid indexes are easy to reach: it must never
// crash or run away with memory, and whatever it accepts must be exactly the encoding of
// what it returned, its members end to end over the whole copy.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/store/pack_index.h"

namespace {

std::int64_t claimedAt(const std::uint8_t* data, std::size_t size, std::size_t at) {
    std::int64_t v = 0;
    for (std::size_t i = 0; i < 8 && at + i < size; ++i) v |= static_cast<std::int64_t>(data[at + i]) << (8 * i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runegate;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::int64_t fileSize = claimedAt(data, size, 8), gzSize = claimedAt(data, size, 16);
    const ChunkParams params{64, 128, 256};
    auto chunks = decodePackIndex(bytes, fileSize, gzSize, params);
    if (!chunks) return 0;
    std::int64_t total = 0, end = 0;
    for (const PackChunk& c : *chunks) {
        if (c.offset != end) __builtin_trap();
        total += c.length;
        end += c.member;
    }
    if (total != fileSize || end != gzSize || encodePackIndex(fileSize, gzSize, *chunks) != bytes) __builtin_trap();
    return 0;
}
