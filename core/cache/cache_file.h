#pragma once
// The local hash cache and its file, "Runegate.cache" in the game folder:
//   {"system/l2.exe":{"s":1234,"m":1733990000123456789,"h":"<sha-256 hex>"}, …}
// Written compact, keys in ascending byte order, each entry's members in the order s, m, h.
// The file is advisory: a missing or broken one only costs hashing.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/cache/hash_cache.h"
#include "core/platform/error.h"

namespace runegate {

// The largest cache file read: some 400,000 entries. A larger one is treated as no cache
// (the file is advisory), so that no file can make every start run out of memory.
inline constexpr std::int64_t maxCacheFileBytes = 64 * 1024 * 1024;

// Reads the file and decodes exactly one JSON value into dest (white space around it
// allowed). A syntax error leaves dest untouched; a well-formed value of the wrong shape
// fills what fits. null leaves dest empty. A file over maxCacheFileBytes is an error.
// dest.matchesFile() tells afterwards whether the file holds exactly what WriteJSON writes
// compactly of dest.
Status ReadJSON(const std::string& path, HashCache& dest);

// ReadJSON's decoding of the file's bytes. The object's entries are added to dest, a later
// duplicate key replacing the earlier entry. A member of the wrong type leaves its field 0 or
// empty (a non-object entry becomes an all-empty entry); the first such mismatch is returned
// as an error after dest has been filled. Any other top-level value than an object or null
// is an error that leaves dest untouched.
// A file in the form WriteJSON writes compactly (nearly every file) is decoded by a reader
// made for that form; any other text goes to the general JSON decoder, with the same outcome.
Status decodeCache(std::string_view text, HashCache& dest);
// The general JSON decoder alone, for any layout of the same value.
Status decodeCacheGeneral(std::string_view text, HashCache& dest);

// The bytes that WriteJSON writes.
std::string encodeCache(const HashCache& value, bool indent);
// The same bytes handed to take in pieces of about 64 KiB, in order, until it returns false: a
// big folder's cache (2.7 MB for 20,000 files) is never held whole beside the cache itself.
using CachePieceFn = std::function<bool(std::string_view piece)>;
void encodeCache(const HashCache& value, bool indent, const CachePieceFn& take);

// Encodes value (compact, or indented by two spaces per level) and writes it with
// writeFileAtomically: a reader sees the old file or the new one, never a mix. A file that
// already holds exactly those bytes is left as it is.
Status WriteJSON(const std::string& path, const HashCache& value, bool indent);

}  // namespace runegate
