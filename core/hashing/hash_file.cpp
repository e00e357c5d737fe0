#include "core/hashing/hash_file.h"

#include <vector>

#include "core/platform/fs.h"
#include "core/platform/sha256.h"

namespace runegate {

Result<std::string> HashFile(const std::string& path, const ByteCountFn& onChunk) {
    // Only a regular file: one swapped for a FIFO or a device since it was looked at fails here.
    auto file = File::openRegular(path);
    if (!file) return fail(file.error());
    Sha256 sha;
    // One buffer per thread for every file: a fresh one per file costs as much as hashing a
    // small file (allocating, mapping and zeroing 256 KiB).
    thread_local std::vector<char> buffer(256 * 1024);
    for (;;) {
        auto n = file->read(buffer);
        if (!n) return fail(n.error());
        if (*n == 0) break;
        sha.update(std::span<const char>(buffer.data(), *n));
        if (onChunk) onChunk(static_cast<std::int64_t>(*n));
    }
    return sha.hex();
}

}  // namespace runegate
