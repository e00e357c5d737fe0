// Reading and writing the hash cache file.

#include "core/manifest/cache_file.h"

#include "core/platform/fs.h"
#include "core/platform/read_all.h"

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
    const Error tooLarge("read " + clipped(path) + ": cache file too large");
    if (auto info = statPath(path); info && info->size > maxCacheFileBytes) return fail(tooLarge);
    // The bound holds for a file that grows while it is read, too.
    Result<std::string> text = readAll(*file, maxCacheFileBytes, tooLarge);
    if (!text) return fail(text.error());
    return decodeCache(*text, dest);
}

Status WriteJSON(const std::string& path, const HashCache& value, bool indent) {
    std::string bytes = encodeCache(value, indent);
    // Most runs end with the cache they started from: reading it back is far cheaper than a
    // write and a rename (which also sets the file system flushing).
    if (holds(path, bytes)) return {};
    return writeFileAtomically(path, bytes);
}

}  // namespace runegate
