#pragma once
// What the file system says of the manifest's files, read folder by folder: the first time the
// check asks about a file, every file the manifest names in that folder is looked up in one go
// (statNamesIn: one open folder, or on Windows one listing), instead of one lookup by full path
// per file. Used only where the cache can vouch for a file, so that a warm check touches no
// file at all; a file that changes after its folder was read and before its turn is judged as
// it was when read, as by a check that reached it sooner. Everything else, and whatever the
// cache is to record, goes through examineFile's own stat taken right before the hash.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/check/file_check.h"
#include "core/platform/fs.h"

namespace runegate {

class FolderStats {
public:
    // rels[i]: the canonical path under root of the manifest's file i, or nothing if skipped.
    FolderStats(std::string root, const std::vector<std::optional<std::string>>& rels);

    // The decision for file i that its cache entry settles, given what its folder's reading
    // saw; nothing when that takes a look at the file itself (see cacheVouches).
    std::optional<bool> vouched(std::size_t i, const FileEntry& entry, bool full, const cacheEntry* cached);

private:
    struct Folder {
        std::string_view path;           // relative to root, "" for root itself
        std::vector<std::size_t> files;  // the manifest's files in it
        bool read = false;
    };
    void readFolder(Folder& folder);

    std::string root_;
    const std::vector<std::optional<std::string>>& rels_;
    static constexpr std::size_t skipped = static_cast<std::size_t>(-1);
    std::vector<std::size_t> folderOf_;  // by file: its folder in folders_, or skipped
    std::vector<Folder> folders_;
    std::vector<std::optional<FileInfo>> seen_;  // by file
};

}  // namespace runegate
