#pragma once
// The hash cache in memory: canonical relative path -> what the launcher last observed of
// that local file. A compact table sorted by path, for a cache read from its file or filled
// in manifest order (the usual cases: both come in ascending byte order), with the paths in
// one block of text; paths that arrive out of that order wait in a small ordered map.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/hashing/hash_text.h"

namespace runegate {

// What the launcher last observed of one local file.
struct cacheEntry {
    std::int64_t Size = 0;
    std::int64_t Mtime = 0;  // nanoseconds since 1970-01-01 00:00:00 UTC
    HashText Hash;

    bool operator==(const cacheEntry&) const = default;
};

class HashCache {
public:
    HashCache() = default;
    HashCache(std::initializer_list<std::pair<std::string, cacheEntry>> entries);

    std::size_t size() const { return rows_.size() + added_.size(); }
    bool empty() const { return size() == 0; }
    std::size_t count(std::string_view path) const { return find(path) != nullptr ? 1 : 0; }
    // path's entry, or nullptr.
    const cacheEntry* find(std::string_view path) const;
    // path's entry; std::out_of_range when there is none, as std::map::at.
    const cacheEntry& at(std::string_view path) const;

    // Sets path's entry; true when that changed the cache.
    bool set(std::string_view path, const cacheEntry& entry);
    // Drops path's entry; true when there was one (the cache then counts as changed).
    bool erase(std::string_view path);
    // path's entry, added empty if there was none; the cache counts as changed.
    cacheEntry& operator[](std::string_view path);
    void clear();
    // Room for entries paths in order, with pathBytes of text between them.
    void reserve(std::size_t entries, std::size_t pathBytes);

    // Calls visit(path, entry) for every entry, paths in ascending byte order.
    void forEach(const std::function<void(std::string_view, const cacheEntry&)>& visit) const;

    // Whether the cache holds exactly what its file holds, in the form WriteJSON writes
    // compactly: set when ReadJSON finds the file so, cleared by any change. A cache made
    // any other way does not know its file and says false.
    bool matchesFile() const { return matchesFile_; }
    void setMatchesFile(bool matches) { matchesFile_ = matches; }

    bool operator==(const HashCache& other) const;

private:
    struct Row {
        std::size_t pathAt = 0;  // in paths_
        std::size_t pathSize = 0;
        cacheEntry entry;
    };

    std::string_view pathOf(const Row& row) const { return {paths_.data() + row.pathAt, row.pathSize}; }
    cacheEntry* findEntry(std::string_view path);
    // The entry for a path found in neither part, placed where the order allows.
    cacheEntry& add(std::string_view path, const cacheEntry& entry);

    std::vector<Row> rows_;  // ascending by path
    std::string paths_;      // the rows' paths, one after another
    std::map<std::string, cacheEntry, std::less<>> added_;  // paths none of rows_ has
    bool matchesFile_ = false;
};

}  // namespace runegate
