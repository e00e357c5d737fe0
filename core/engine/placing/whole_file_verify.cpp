#include "core/engine/placing/whole_file_verify.h"

#include <algorithm>
#include <memory>

#include "core/platform/sha256.h"

namespace runegate {

namespace {

Result<std::string> copyAndHash(Reader& source, File& file, std::int64_t expectedSize, const std::string& corrupted) {
    Sha256 sha;
    // Not zeroed, and not a thread_local (see HashFile). A read of a gzip stream seldom gives
    // more than its 64 KiB of input inflate to, so a larger buffer would save few writes.
    constexpr std::int64_t size = 128 * 1024;
    auto buffer = std::make_unique_for_overwrite<char[]>(size);
    if (expectedSize < 0) return fail(corrupted);  // no data has a negative length
    std::int64_t written = 0;
    for (;;) {
        // Never ask for more than one byte past the expected size: that byte already proves
        // the stream too long. written never passes expectedSize here, so nothing overflows
        // even for the largest size a server can name.
        std::int64_t left = expectedSize - written;
        auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, size - 1)) + 1;
        auto n = source.read(std::span<char>(buffer.get(), want));
        if (!n) return fail(n.error());
        if (*n == 0) break;
        if (static_cast<std::int64_t>(*n) > left) return fail(corrupted);
        written += static_cast<std::int64_t>(*n);
        std::span<const char> chunk(buffer.get(), *n);
        if (auto ok = file.write(chunk); !ok) return fail(ok.error());
        sha.update(chunk);
    }
    if (written != expectedSize) return fail(corrupted);
    return sha.hex();
}

}  // namespace

Status copyVerified(Reader& source, File& file, std::int64_t expectedSize, const std::string& expectedHash,
                    const std::string& corrupted) {
    auto hash = copyAndHash(source, file, expectedSize, corrupted);
    auto closed = file.close();
    if (!hash) return fail(hash.error());
    if (!closed) return closed;
    if (*hash != expectedHash) return fail(corrupted);
    return {};
}

}  // namespace runegate
