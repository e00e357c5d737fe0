#pragma once
// A big fresh file from its pack over several connections at once. The pack's members are cut
// into a few pieces of consecutive members; each piece is one request (a range) on a thread of
// its own, which inflates its members and writes each chunk where it lies in the file, while
// the calling thread hashes the file in its order as far as it is whole. So inflating runs on
// as many cores as there are pieces, and hashing and writing beside it. The output and how far
// each piece has come are kept in the staging folder (resumable_output.h): a retry, or the next
// run after a kill, hashes the kept part again and fetches only the rest. The connections are
// the worker's own and those the run has spare (connection_share.h): with Transfers 1, one.

#include <cstdint>
#include <string>
#include <vector>

#include "core/engine/fetch/fetch_tools.h"
#include "core/engine/placing/resumable_output.h"
#include "core/hashing/hash_file.h"

namespace runegate {

enum class SplitOutcome { Placed, WholeCopy };

class SplitCopy {
public:
    explicit SplitCopy(const FetchTools& tools) : tools_(tools) {}

    // The packed entry put in place, or WholeCopy when the way by pieces doesn't go: no usable
    // index, a host that answers a piece otherwise than asked, a member that doesn't inflate
    // to its chunk. onBytes hears of compressed bytes from every piece's thread.
    Result<SplitOutcome> fetch(const Context& ctx, const std::string& rel, const FileEntry& entry,
                               const ByteCountFn& onBytes, const ByteCountFn& onPlan);

private:
    const FetchTools& tools_;
};

// The pack's members cut into `count` pieces of about equal compressed bytes (fewer when there
// are fewer members), end to end, none fetched yet.
std::vector<OutputPiece> cutPieces(const std::vector<PackChunk>& chunks, std::int64_t gzSize, unsigned count);

}  // namespace runegate
