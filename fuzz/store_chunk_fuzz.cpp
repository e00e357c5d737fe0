// The stored chunk decoder on arbitrary bytes, for a length taken from the first two bytes:
// it must never crash or inflate past that length, and what it accepts has the hash asked for.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/platform/sha256.h"
#include "core/store/chunk_verify.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runegate;
    if (size < 2) return 0;
    const std::uint32_t length = data[0] | (data[1] << 8);
    const std::string stored(reinterpret_cast<const char*>(data) + 2, size - 2);
    // The hash of the bytes after the tag: a raw form can succeed, a zlib one is taken up to
    // the hash check.
    Sha256 sha;
    sha.update(std::string_view(stored).substr(stored.empty() ? 0 : 1));
    const ChunkRef ref{sha.hex(), length, static_cast<std::uint32_t>(stored.size())};
    auto chunk = decodeChunk(stored, ref);
    if (chunk && chunk->size() != length) __builtin_trap();
    return 0;
}
