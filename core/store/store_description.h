#pragma once
// The manifest's announcement of a chunk store beside the update folder, the value of its
// top-level member "store":
//   "gear1 min=16384 avg=65536 max=262144 threshold=1048576"
// gear1 names the chunker of chunker.h (its table and rules); min, avg and max are its
// parameters; every file of threshold bytes or more has an index in the store. Launchers that
// predate the store skip the member; a launcher that can't read it uses no store.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/error.h"
#include "core/store/chunker.h"

namespace runegate {

// The manifest member's name: no other member has it in any letter case.
inline constexpr std::string_view storeMemberName = "packs";

struct StoreDescription {
    ChunkParams params;
    std::int64_t threshold = 1 << 20;

    bool operator==(const StoreDescription&) const = default;
};

std::string encodeStoreDescription(const StoreDescription& store);

// The chunk sizes an engine takes, so that what it holds per file stays within a few MiB
// whatever the server says: a chunk inflated from its member or held while the file is
// assembled is at most max bytes, and the cut of the local copy and the index hold an entry per
// min bytes at most (pack_index.h bounds their number). mkupdate's parameters lie well inside.
inline constexpr std::size_t leastChunkMin = 4096;
inline constexpr std::size_t mostChunkMax = std::size_t{1} << 20;

// Strict: exactly the form above, decimal numbers without leading zeros, parameters the
// chunker can use with min at least leastChunkMin and max at most mostChunkMax, threshold at
// least min.
Result<StoreDescription> decodeStoreDescription(std::string_view text);

}  // namespace runegate
