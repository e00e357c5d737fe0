#pragma once
// Patching a big game file by runs of its pack (core/store/pack_index.h): the file's pack
// index fetched, the chunks that the local copy already holds taken from it, the others
// fetched as runs of consecutive gzip members, one range request each and staged, and the new
// file assembled in order and put in place through the same checks as any download.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/fetch/fetch_tools.h"
#include "core/engine/fetch/local_chunks.h"
#include "core/engine/fetch/pack_members.h"
#include "core/hashing/hash_file.h"

namespace runegate {

// What a request and its response head are worth in bytes.
inline constexpr std::int64_t requestCost = 2048;

// The runs that fetch every member for which needed is true, in order (range_runs.h).
std::vector<MemberRun> planRuns(const std::vector<PackChunk>& chunks, const std::vector<bool>& needed);

// Whether the runs (with requestCost each) cost at most three quarters of the gzip copy of
// gzSize bytes: otherwise the copy, one request, is fetched whole.
bool runsSaveEnough(const std::vector<MemberRun>& runs, std::int64_t gzSize);

// What a patch came to for one file, when it did not fail.
enum class PatchOutcome {
    Placed,     // the file is in place
    WholeCopy,  // no usable index, too little saved, a bad member or answer: fetch the whole gzip copy
};

class PackPatch {
public:
    explicit PackPatch(const FetchTools& tools) : tools_(tools) {}

    // Fails only for what would fail the gzip copy too, or a transfer that broke off. onBytes
    // hears of the bytes as they arrive, onPlan (may be empty) of what the patch transfers.
    Result<PatchOutcome> patch(const Context& ctx, const std::string& rel, const FileEntry& entry,
                               const ByteCountFn& onBytes, const ByteCountFn& onPlan);

private:
    struct Plan {
        std::vector<PackChunk> chunks;  // the new version's, from its index
        LocalChunks local;              // those the local copy holds (views of chunks' hashes)
        std::vector<bool> wanted;       // by chunk: to be fetched
        std::vector<MemberRun> runs;
    };

    // The plan, or nothing when the whole copy is the better way.
    Result<std::optional<Plan>> plan(const Context& ctx, const std::string& target, const FileEntry& entry,
                                     const ChunkStaging& staging);
    // Fetches the plan's runs into staging: nothing when every run is staged; an outcome when
    // the patch ends here (a host that ignores Range sent the whole copy, or a bad answer).
    Result<std::optional<PatchOutcome>> stage(const Context& ctx, const std::string& rel, const FileEntry& entry,
                                              const Plan& plan, ChunkStaging& staging, const ByteCountFn& onBytes,
                                              const ByteCountFn& onPlan);
    // The new file from the local copy and the staged chunks, put in place.
    Result<PatchOutcome> assemble(const Context& ctx, const std::string& rel, const FileEntry& entry,
                                  const Plan& plan, const ChunkStaging& staging);

    const FetchTools& tools_;
};

}  // namespace runegate
