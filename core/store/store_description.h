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
inline constexpr std::string_view storeMemberName = "store";

struct StoreDescription {
    ChunkParams params;
    std::int64_t threshold = 1 << 20;

    bool operator==(const StoreDescription&) const = default;
};

std::string encodeStoreDescription(const StoreDescription& store);

// Strict: exactly the form above, decimal numbers without leading zeros, parameters the
// chunker can use, threshold at least min.
Result<StoreDescription> decodeStoreDescription(std::string_view text);

}  // namespace runegate
