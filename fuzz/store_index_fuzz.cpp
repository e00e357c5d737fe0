// The chunk index decoder on arbitrary bytes, for a file of the size the bytes claim, cut with
// small parameters so that valid indexes are easy to reach: it must never crash or run away
// with memory, and whatever it accepts must be exactly the encoding of what it returned.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/store/chunk_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runegate;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::int64_t claimed = 0;
    for (std::size_t i = 0; i < 8 && 8 + i < size; ++i) claimed |= static_cast<std::int64_t>(data[8 + i]) << (8 * i);
    const ChunkParams params{64, 128, 256};
    auto chunks = decodeIndex(bytes, claimed, params);
    if (!chunks) return 0;
    std::int64_t total = 0;
    for (const ChunkRef& c : *chunks) total += c.length;
    if (total != claimed || encodeIndex(claimed, *chunks) != bytes) __builtin_trap();
    return 0;
}
