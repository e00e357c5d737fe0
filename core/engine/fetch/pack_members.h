#pragma once
// The members of a pack as a range request's body brings them: each one read through its own
// length, the wanted ones inflated to at most their chunk's length and their hash checked
// before they are staged.

#include <cstdint>
#include <vector>

#include "core/engine/placing/chunk_staging.h"
#include "core/platform/reader.h"
#include "core/store/pack_index.h"

namespace runegate {

// Consecutive members of a pack fetched by one range request: members [first, last), the
// bytes [begin, end) of the gzip copy.
struct MemberRun {
    std::size_t first = 0;
    std::size_t last = 0;
    std::int64_t begin = 0;
    std::int64_t end = 0;

    bool operator==(const MemberRun&) const = default;
};

// Streams a run's members from body, keeping the chunks wanted in staging. A bad member, or a
// chunk that can't be kept, fails with a definite error; a failed read with its own.
Status stageRun(Reader& body, const std::vector<PackChunk>& chunks, const MemberRun& run,
                const std::vector<bool>& wanted, ChunkStaging& staging);

}  // namespace runegate
