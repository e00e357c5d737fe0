// Reading and writing the hash cache file.

#include "core/cache/cache_file.h"

#include <algorithm>
#include <span>

#include "core/platform/fs.h"

namespace runegate {

namespace {

// Fills buffer from file as far as it goes: the bytes read.
std::size_t readUpTo(File& file, std::span<char> buffer) {
    std::size_t got = 0;
    while (got < buffer.size()) {
        Result<std::size_t> n = file.read(buffer.subspan(got));
        if (!n || *n == 0) break;
        got += *n;
    }
    return got;
}

// Whether the file at path holds exactly what value encodes to, compared piece by piece as
// it is encoded; the first piece that differs, or passes the file's size, ends the look.
bool holds(const std::string& path, const HashCache& value, bool indent) {
    auto info = statPath(path);
    if (!info || info->isDir) return false;
    Result<File> file = File::openRead(path);
    if (!file) return false;
    bool same = true;
    std::int64_t encoded = 0;
    std::string text;
    encodeCache(value, indent, [&](std::string_view piece) {
        encoded += static_cast<std::int64_t>(piece.size());
        text.resize(piece.size());
        same = encoded <= info->size && readUpTo(*file, text) == piece.size() && text == piece;
        return same;
    });
    char past;  // a byte past the encoding shows a file that grew
    return same && encoded == info->size && readUpTo(*file, {&past, 1}) == 0;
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
    // Most runs end with the cache they started from: reading it back is far cheaper than a
    // write and a rename (which also sets the file system flushing).
    if (holds(path, value, indent)) return {};
    return writeFileAtomically(path, [&](File& file) {
        Status written;
        encodeCache(value, indent, [&](std::string_view piece) {
            written = file.write(piece);
            return bool(written);
        });
        return written;
    });
}

}  // namespace runegate
