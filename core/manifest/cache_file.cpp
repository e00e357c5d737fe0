// Reading and writing the hash cache file.

#include "core/manifest/cache_file.h"

#include <memory>

#include "core/platform/fs.h"

namespace runegate {

namespace {

Result<std::string> readWholeFile(const std::string& path) {
    Result<File> file = File::openRead(path);
    if (!file) return std::unexpected(file.error());
    constexpr std::size_t kChunk = 64 * 1024;
    auto chunk = std::make_unique_for_overwrite<char[]>(kChunk);
    std::string text;
    if (auto info = statPath(path); info && info->size > 0) text.reserve(static_cast<std::size_t>(info->size));
    for (;;) {
        Result<std::size_t> n = file->read({chunk.get(), kChunk});
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return text;
        text.append(chunk.get(), *n);
    }
}

}  // namespace

Status ReadJSON(const std::string& path, HashCache& dest) {
    Result<std::string> text = readWholeFile(path);
    if (!text) return std::unexpected(text.error());
    return decodeCache(*text, dest);
}

Status WriteJSON(const std::string& path, const HashCache& value, bool indent) {
    std::string bytes = encodeCache(value, indent);
    // Most runs end with the cache they started from: reading it back is far cheaper than a
    // write and a rename (which also sets the file system flushing).
    if (auto onDisk = readWholeFile(path); onDisk && *onDisk == bytes) return {};
    std::string temp = path + ".tmp";
    Result<File> file = File::create(temp, 0644);
    if (!file) return std::unexpected(file.error());
    if (Status status = file->write(bytes); !status) return status;
    if (Status status = file->close(); !status) return status;
    return replaceFile(temp, path);
}

}  // namespace runegate
