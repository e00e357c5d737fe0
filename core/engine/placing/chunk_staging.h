#pragma once
// Chunks that arrived for a file not yet in place, kept in the game folder's staging folder
// (Runegate.chunks/<file hash>/<chunk hash>, the chunk's own bytes) so that a retry, or the
// next run after a kill or a lost network, fetches them no more. A file's chunks go once it is
// in place, those of file versions that the manifest no longer names when a run starts, the
// whole folder once a run completes; the folder never grows past a bound, which also counts
// the compressed bytes staged for fresh files (staged_gzip.h).

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/error.h"
#include "core/store/pack_index.h"

namespace runegate {

inline constexpr std::string_view stagingFolderName = "Runegate.chunks";
inline constexpr std::int64_t stagingBound = std::int64_t{1} << 30;
// A big file written in pieces (resumable_output.h) is its own temporary file, kept in its
// version's folder under this name: counted as the file it becomes, not as staged bytes.
inline constexpr std::string_view stagedOutputName = "output";
// From this size on, a pack fetched whole is staged as it arrives (staged_gzip.h), so that a
// kill or a lost network costs the member it cut: below it a restart costs little.
inline constexpr std::int64_t resumableSize = std::int64_t{64} << 20;

// The room left in the staging folder, one for all the downloads of a run, so that the bound
// holds for the whole folder: what earlier runs left is counted from the disk at the first
// take, then every take and give keeps the count.
class StagingRoom {
public:
    explicit StagingRoom(std::int64_t bound = stagingBound) : bound_(bound) {}

    // Whether size more bytes fit in the staging folder at stagingFolder; if so they are taken.
    bool take(const std::string& stagingFolder, std::int64_t size);
    void give(std::int64_t size);
    // Counts the folder afresh at the next take: a new run.
    void reset();

private:
    std::mutex mu_;
    std::int64_t bound_;
    std::int64_t held_ = -1;  // bytes in the staging folder; -1 until counted
};

// The chunks staged for one version of one file (its SHA-256 fileHash, which isStoreHash), used
// by the one download of that file.
class ChunkStaging {
public:
    ChunkStaging(const std::string& root, const std::string& fileHash, StagingRoom& room);

    bool has(const PackChunk& chunk) const;
    // The chunk's bytes, verified; a staged copy that fails is removed.
    Result<std::string> take(const PackChunk& chunk) const;
    // Keeps a verified chunk's bytes; false when the staging folder has no room left for them
    // or they can't be written.
    bool keep(const PackChunk& chunk, std::string_view bytes);
    // Removes this file version's staged bytes; a link in their place is removed itself.
    void clear();

private:
    std::string pathOf(const PackChunk& chunk) const;

    std::string root_;    // the staging folder
    std::string folder_;  // this file version's part of it
    std::set<std::string> found_;  // the names in folder_ when this staging was made

    StagingRoom& room_;
    std::int64_t kept_ = 0;           // bytes taken from room_ by this staging
    bool folderMade_ = false;         // folder_ made by this staging
    std::set<std::string> claimed_;   // chunks kept
};

// Removes the staged bytes of every file version but those in keep (file hashes), and anything
// else in the staging folder; the folder goes when keep is empty or nothing is left in it. The
// temporaries' notes (temporary_notes.h) are to be swept first. A link in the staging folder, or the folder
// itself a link, is removed itself, never followed.
void pruneStaging(const std::string& root, const std::set<std::string>& keep);

}  // namespace runegate
