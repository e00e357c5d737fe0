#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/platform/error.h"

namespace runegate {

// Called with the size of each chunk read while hashing.
using ByteCountFn = std::function<void(std::int64_t)>;

// SHA-256 of the file's content as 64 lower-case hexadecimal characters, read in chunks of
// 256 KiB; onChunk (may be empty) hears of each chunk after it has been hashed. Anything but a
// regular file (links followed) fails, never read: a FIFO or a device might never end.
Result<std::string> HashFile(const std::string& path, const ByteCountFn& onChunk);

}  // namespace runegate
