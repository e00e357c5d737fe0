#pragma once
// Which of the files that left the game (the manifest's "removed") a run may delete: only one
// that the launcher put in place or checked at a version a manifest named, and that nobody has
// touched since. The decisions alone, apart from the file system, so that every case can be
// shown in a table.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cache/hash_cache.h"

namespace runegate {

// What is at a listed path, looked at without following any link.
enum class Found {
    Nothing,    // no file there
    File,       // a regular file
    Folder,
    Link,       // a symbolic link, a junction or another reparse point
    UnderLink,  // one of the folders on the way is a link
    Other,      // a FIFO, a device, a socket
};

struct FoundFile {
    Found kind = Found::Nothing;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
};

// The canonical path of a listed path that a run may look at, or why not: a path CleanRel
// refuses (outside the game folder among them), one of the launcher's own files (in any letter
// case), or a name that Windows would read as another file or a device.
struct ListedPath {
    std::optional<std::string> rel;
    std::string refusal;  // when rel is empty
};
ListedPath listedPath(std::string_view path);

struct RemovalVerdict {
    bool remove = false;
    std::string why;  // when kept; empty when there is nothing there to speak of
};

// Whether to remove what was found at a listed path: a regular file that cached (the cache's
// record of it, may be null) describes as it is now, size and modification time, with a hash
// among versions (the list's for that path), and that no file of the manifest names (as the
// file system compares names: named).
RemovalVerdict decideRemoval(const FoundFile& found, const cacheEntry* cached, const std::vector<std::string>& versions,
                             bool named);

}  // namespace runegate
