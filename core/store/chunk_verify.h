#pragma once
// A chunk's stored form, made by encodeChunk (mkupdate) and checked by decodeChunk (the
// engine: a chunk is taken only once its bytes match its hash): one byte saying how, then
// the chunk.
//   'Z' and a zlib stream (RFC 1950) of the chunk's bytes
//   'R' and the chunk's bytes as they are (chosen when zlib would not make them smaller)
// So a stored form takes at most the chunk's length + 1 bytes.

#include <span>
#include <string>
#include <string_view>

#include "core/platform/error.h"
#include "core/store/chunk_index.h"

namespace runegate {

// The stored form of data, zlib at level (0 to 9) unless that saves nothing.
std::string encodeChunk(std::span<const char> data, int level);

// The chunk's bytes from its stored form: exactly ref.stored bytes in, exactly ref.length out
// (no more is ever inflated), their SHA-256 ref.hash; anything else fails.
Result<std::string> decodeChunk(std::string_view stored, const ChunkRef& ref);

}  // namespace runegate
