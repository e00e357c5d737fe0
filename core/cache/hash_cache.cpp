/*
 * Keeps entries in two sorted parts and makes them look like one map. Paths arriving in ascending
 * order are appended to rows_, their text packed into paths_; the rest go to added_. Lookups try
 * the rows by binary search, then the map, and forEach merges the two. No path may be in both
 * parts, so set and operator[] make sure a path is absent before add places it.
 */
#include "core/cache/hash_cache.h"

#include <algorithm>
#include <stdexcept>

namespace runegate {

HashCache::HashCache(std::initializer_list<std::pair<std::string, cacheEntry>> entries) {
    for (const auto& [path, entry] : entries) set(path, entry);
}

const cacheEntry* HashCache::find(std::string_view path) const {
    auto row = std::lower_bound(rows_.begin(), rows_.end(), path,
                                [this](const Row& r, std::string_view p) { return pathOf(r) < p; });
    if (row != rows_.end() && pathOf(*row) == path) return &row->entry;
    if (added_.empty()) return nullptr;
    auto other = added_.find(path);
    return other == added_.end() ? nullptr : &other->second;
}

const cacheEntry& HashCache::at(std::string_view path) const {
    const cacheEntry* found = find(path);
    if (found == nullptr) throw std::out_of_range("no cache entry for this path");
    return *found;
}

cacheEntry* HashCache::findEntry(std::string_view path) {
    return const_cast<cacheEntry*>(std::as_const(*this).find(path));
}

cacheEntry& HashCache::add(std::string_view path, const cacheEntry& entry) {
    // Only a path past the last row can be appended without breaking the order that the binary
    // search needs. A reference into rows_ may dangle after a later append.
    if (!rows_.empty() && pathOf(rows_.back()) >= path) return added_.emplace(path, entry).first->second;
    // An offset, unlike a pointer, stays good when paths_ reallocates; it must be taken before the
    // text is appended.
    rows_.push_back(Row{paths_.size(), path.size(), entry});
    paths_ += path;
    return rows_.back().entry;
}

bool HashCache::set(std::string_view path, const cacheEntry& entry) {
    // added_ must be empty here: with rows a and z and an added m, erasing z leaves m past the
    // last row, and appending m again would put it in both parts.
    if (added_.empty() && (rows_.empty() || pathOf(rows_.back()) < path)) {  // the usual case: in order
        add(path, entry);
    } else if (cacheEntry* found = findEntry(path)) {
        if (*found == entry) return false;
        *found = entry;
    } else {
        add(path, entry);
    }
    matchesFile_ = false;
    return true;
}

bool HashCache::erase(std::string_view path) {
    auto row = std::lower_bound(rows_.begin(), rows_.end(), path,
                                [this](const Row& r, std::string_view p) { return pathOf(r) < p; });
    if (row != rows_.end() && pathOf(*row) == path) {
        rows_.erase(row);  // its text stays in paths_, unreferenced: the other rows point into it
    } else if (auto other = added_.find(path); other != added_.end()) {
        added_.erase(other);
    } else {
        return false;
    }
    matchesFile_ = false;
    return true;
}

cacheEntry& HashCache::operator[](std::string_view path) {
    // Cleared even for an existing entry, because the caller can write through the returned
    // reference.
    matchesFile_ = false;
    if (cacheEntry* found = findEntry(path)) return *found;
    return add(path, cacheEntry{});
}

void HashCache::reserve(std::size_t entries, std::size_t pathBytes) {
    rows_.reserve(entries);
    paths_.reserve(pathBytes);
}

void HashCache::clear() { *this = HashCache{}; }

void HashCache::forEach(const std::function<void(std::string_view, const cacheEntry&)>& visit) const {
    auto row = rows_.begin();
    auto other = added_.begin();
    while (row != rows_.end() || other != added_.end()) {
        if (other == added_.end() || (row != rows_.end() && pathOf(*row) < other->first)) {
            visit(pathOf(*row), row->entry);
            ++row;
        } else {
            visit(other->first, other->second);
            ++other;
        }
    }
}

bool HashCache::operator==(const HashCache& other) const {
    if (size() != other.size()) return false;
    bool same = true;
    // With equal sizes and unique paths, finding each entry in other is enough, however the paths
    // are split between the parts.
    forEach([&](std::string_view path, const cacheEntry& entry) {
        const cacheEntry* theirs = other.find(path);
        same = same && theirs != nullptr && *theirs == entry;
    });
    return same;
}

}  // namespace runegate
