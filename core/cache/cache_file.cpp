// Reading and writing the hash cache file.

#include "core/cache/cache_file.h"

#include <algorithm>

#include "core/platform/fs.h"

namespace runegate {

namespace {

// Whether the file at path holds exactly bytes. Only a file of that very size is read.
bool holds(const std::string& path, const std::string& bytes) {
    auto info = statPath(path);
    if (!info || info->isDir || info->size != static_cast<std::int64_t>(bytes.size())) return false;
    Result<File> file = File::openRead(path);
    if (!file) return false;
    std::string text(bytes.size() + 1, '\0');  // one more byte than expected shows a file that grew
    std::size_t got = 0;
    while (got < text.size()) {
        Result<std::size_t> n = file->read({text.data() + got, text.size() - got});
        if (!n) return false;
        if (*n == 0) break;
        got += *n;
    }
    return got == bytes.size() && std::string_view(text.data(), got) == bytes;
}

}  // namespace

Status ReadJSON(const std::string& path, HashCache& dest) {
    Result<File> file = File::openRead(path);
    if (!file) return fail(file.error());
    auto info = statPath(path);
    if (info && info->size > maxCacheFileBytes) return fail("read " + clipped(path) + ": cache file too large");
    // Read into a buffer of the file's size (plus a byte that shows a file that grew), never
    // past the bound: a buffer grown by doubling would cost several copies and page faults.
    const std::size_t bound = info ? static_cast<std::size_t>(info->size) + 1 : 64 * 1024;
    std::string text(bound, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (got > static_cast<std::size_t>(maxCacheFileBytes)) return fail("read " + clipped(path) + ": cache file too large");
            text.resize(std::min(2 * got, static_cast<std::size_t>(maxCacheFileBytes) + 1));
        }
        Result<std::size_t> n = file->read({text.data() + got, text.size() - got});
        if (!n) return fail(n.error());
        if (*n == 0) break;
        got += *n;
    }
    text.resize(got);
    return decodeCache(text, dest);
}

Status WriteJSON(const std::string& path, const HashCache& value, bool indent) {
    std::string bytes = encodeCache(value, indent);
    // Most runs end with the cache they started from: reading it back is far cheaper than a
    // write and a rename (which also sets the file system flushing).
    if (holds(path, bytes)) return {};
    return writeFileAtomically(path, bytes);
}

}  // namespace runegate
