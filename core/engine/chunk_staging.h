#pragma once
// Chunks that arrived for a file not yet in place, kept in the game folder's staging folder
// (Runegate.chunks/<hash>, stored form) so that a retry, or the next run after a kill or a
// lost network, fetches them no more. A file's chunks go once it is in place, the whole
// folder once a run completes; the folder never grows past a bound.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/error.h"
#include "core/store/chunk_index.h"

namespace runegate {

inline constexpr std::string_view stagingFolderName = "Runegate.chunks";
inline constexpr std::int64_t stagingBound = std::int64_t{1} << 30;

class ChunkStaging {
public:
    explicit ChunkStaging(std::string root);

    bool has(const ChunkRef& ref) const;
    // The chunk's bytes, verified; a staged copy that fails is removed.
    Result<std::string> take(const ChunkRef& ref) const;
    // Keeps a verified stored form, unless the folder holds stagingBound bytes already.
    void keep(const ChunkRef& ref, std::string_view stored);
    void forget(const std::vector<ChunkRef>& chunks) const;
    // Removes the folder and everything in it.
    void clear() const;

private:
    std::string pathOf(const ChunkRef& ref) const;

    std::string folder_;
    std::int64_t held_ = -1;  // bytes in the folder, counted at the first keep
};

}  // namespace runegate
