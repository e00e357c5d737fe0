#include "core/hashing/hash_file.h"

#include <memory>
#include <span>

#include "core/platform/fs.h"
#include "core/platform/sha256.h"

namespace runegate {

Result<std::string> HashFile(const std::string& path, const ByteCountFn& onChunk) {
    // Only a regular file: one swapped for a FIFO or a device since it was looked at fails here.
    auto file = File::openRegular(path);
    if (!file) return fail(file.error());
    Sha256 sha;
    // Not zeroed: zeroing 256 KiB costs as much as hashing a small file. Not a thread_local
    // either: MinGW's runtime may free a thread's storage before running its destructor.
    constexpr std::size_t size = 256 * 1024;
    auto buffer = std::make_unique_for_overwrite<char[]>(size);
    for (;;) {
        auto n = file->read(std::span<char>(buffer.get(), size));
        if (!n) return fail(n.error());
        if (*n == 0) break;
        sha.update(std::span<const char>(buffer.get(), *n));
        if (onChunk) onChunk(static_cast<std::int64_t>(*n));
    }
    return sha.hex();
}

}  // namespace runegate
