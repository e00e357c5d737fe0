#pragma once
// A big fresh file from its pack over several connections at once. The pack's members are cut
// into pieces of consecutive members, long ones first and short ones last (cutPieces); a few
// fetchers, each a thread with a connection of its own, take the pieces in the file's order,
// each piece one request (a range), inflate their members and write each chunk where it lies
// in the file, while the calling thread hashes the file in its order as far as it is whole. So inflating runs on as
// many cores as there are fetchers, and hashing and writing beside it. The output and how far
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

// The pack's members cut into pieces for `fetchers` fetchers, end to end, none fetched yet: one
// for one fetcher; for more, each piece an eighth (for four) of what is left and at least
// 4 MiB, but the first `fetchers` pieces growing from two fifths to eight fifths of that (for
// four) so that the fetchers end their pieces apart. The fetchers take them in order, so the
// early pieces are long (few round trips) and the last short: when the last bytes arrive,
// little of the file lies beyond what is hashed.
std::vector<OutputPiece> cutPieces(const std::vector<PackChunk>& chunks, std::int64_t gzSize, unsigned fetchers);

}  // namespace runegate
