/*
 * Rebuilds a big file from chunks of its local copy and ranges of its pack. The plan compares the
 * index with the local copy and the staging folder, and gives up when the missing runs cost too
 * much; the runs are then staged, and the file is assembled and placed. Each step may end in
 * WholeCopy, which sends the caller to the full download, while an error ends the attempt. Staged
 * chunks are cleared only once the file is in place.
 */
#include "core/engine/fetch/pack_patch.h"

#include <new>
#include <unordered_set>

#include "core/engine/fetch/copy_address.h"
#include "core/engine/fetch/pack_index_fetch.h"
#include "core/engine/fetch/range_runs.h"
#include "core/engine/transport/count_reader.h"
#include "core/engine/transport/throttled_reader.h"
#include "core/platform/disk_space.h"

namespace runegate {

std::vector<MemberRun> planRuns(const std::vector<PackChunk>& chunks, const std::vector<bool>& needed) {
    std::vector<std::size_t> ids;
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (!needed[i]) continue;
        ids.push_back(i);
        pieces.push_back({chunks[i].offset, chunks[i].offset + chunks[i].member});
    }
    std::vector<MemberRun> runs;
    // The ranges count in pieces, so ids leads back to chunk numbers. If chunks 2, 3 and 5 are
    // needed and one range joins them, the run is members [2, 6): chunk 4 comes along and is
    // skipped when staging.
    for (const PieceRun& run : planRanges(pieces)) runs.push_back({ids[run.first], ids[run.last - 1] + 1, run.begin, run.end});
    return runs;
}

bool runsSaveEnough(const std::vector<MemberRun>& runs, std::int64_t gzSize) {
    std::int64_t cost = 0;
    for (const MemberRun& run : runs) cost += run.end - run.begin + requestCost;
    // For a copy of 1,000,000 bytes the limit is 750,000: two runs of 300,000 cost 604,096 and
    // pass, two of 374,000 cost 752,096 and don't. No runs cost 0 and pass, so a file whose chunks
    // are all at hand is assembled without a download.
    return cost <= gzSize / 4 * 3;
}

Result<PatchOutcome> PackPatch::patch(const Context& ctx, const std::string& rel, const FileEntry& entry,
                                      const ByteCountFn& onBytes, const ByteCountFn& onPlan) {
    const std::string target = tools_.localCopy(rel);
    // Only a regular file is a local copy; without one, the whole copy is one request.
    if (!File::openRegular(target)) return PatchOutcome::WholeCopy;
    ChunkStaging staging(tools_.placer.root(), entry.Hash, tools_.staging);
    auto planned = plan(ctx, target, entry, staging);
    if (!planned) return fail(planned.error());
    // An empty plan is no failure: the patch isn't possible or doesn't pay.
    if (!*planned) return PatchOutcome::WholeCopy;
    auto staged = stage(ctx, rel, entry, **planned, staging, onBytes, onPlan);
    if (!staged) return fail(staged.error());
    if (*staged) {
        if (**staged == PatchOutcome::Placed) staging.clear();
        return **staged;
    }
    auto assembled = assemble(ctx, rel, entry, **planned, staging);
    if (assembled && *assembled == PatchOutcome::Placed) staging.clear();
    return assembled;
}

Result<std::optional<PackPatch::Plan>> PackPatch::plan(const Context& ctx, const std::string& target,
                                                       const FileEntry& entry, const ChunkStaging& staging) {
    Plan plan;
    // What a file's index and the cut of its local copy take grows with the file: memory
    // running out there costs this file its patch, not the run.
    try {
        auto index = fetchPackIndex(tools_, ctx, entry);
        if (!index) {
            // A cancelled run must end as an error; other index failures only cost the file its
            // patch.
            if (auto err = ctx.err()) return fail(*err);
            return std::nullopt;
        }
        // The index moves into the plan before the cut, because the keys of local are views of the
        // hashes in plan.chunks and must not refer to a vector that goes away.
        plan.chunks = std::move(*index);
        plan.local = localChunks(target, tools_.store->params, plan.chunks);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // A chunk found neither locally nor staged is fetched once, however often the file holds it.
    plan.wanted.resize(plan.chunks.size());
    std::unordered_set<std::string_view> planned;
    for (std::size_t i = 0; i < plan.chunks.size(); ++i) {
        const PackChunk& c = plan.chunks[i];
        // If chunks A, B, A are all missing, wanted is true, true, false; the assembler asks
        // staging for A both times. The insert comes last, so only chunks that must be fetched
        // enter the set.
        plan.wanted[i] = !plan.local.contains(c.hash) && !staging.has(c) && planned.insert(c.hash).second;
    }
    plan.runs = planRuns(plan.chunks, plan.wanted);
    if (!runsSaveEnough(plan.runs, entry.GzSize)) return std::nullopt;
    return plan;
}

Result<std::optional<PatchOutcome>> PackPatch::stage(const Context& ctx, const std::string& rel,
                                                     const FileEntry& entry, const Plan& plan, ChunkStaging& staging,
                                                     const ByteCountFn& onBytes, const ByteCountFn& onPlan) {
    const CopyAddress address = copyAddress(tools_.layout, rel, entry);
    std::int64_t planBytes = 0;
    for (const MemberRun& run : plan.runs) planBytes += run.end - run.begin;
    if (onPlan) onPlan(planBytes);
    for (const MemberRun& run : plan.runs) {
        // A run's end is exclusive and the request's last byte is included: the run [100, 300)
        // asks for 100 to 299.
        Request request = address.request(run.begin, run.end - 1, entry.GzSize);
        auto response = tools_.transport.getFrom(ctx, tools_.sources, request);
        if (!response) {
            // The host answered but refused this range, so the whole copy is still worth a
            // request; other errors fail the attempt.
            if (response.error().is(errHttpStatus())) return PatchOutcome::WholeCopy;
            return fail(response.error());
        }
        ThrottledReader capped(*response->response.body, tools_.transport.cap(), ctx);
        countReader counted(capped, onBytes);
        // Such a body starts at the copy's first byte, not at run.begin, so it can't go through
        // stageRun.
        if (response->response.status == 200) {
            // A host that ignores ranges sends the whole copy: the file is taken from it.
            if (onPlan) onPlan(entry.GzSize);
            if (auto placed = tools_.placer.placeGzip(counted, rel, entry, tools_.membersOf(entry)); !placed)
                return fail(placed.error());
            return PatchOutcome::Placed;
        }
        if (auto staged = stageRun(counted, plan.chunks, run, plan.wanted, staging); !staged) {
            // A definite error means a bad member or a chunk that couldn't be kept, which the
            // whole copy gets round; any other is a transfer that broke off.
            if (staged.error().kind() != ErrorKind::Definite) return fail(staged.error());
            return PatchOutcome::WholeCopy;
        }
    }
    return std::nullopt;
}

Result<PatchOutcome> PackPatch::assemble(const Context& ctx, const std::string& rel, const FileEntry& entry,
                                         const Plan& plan, const ChunkStaging& staging) {
    auto localFile = File::openRegular(tools_.localCopy(rel));
    // The local copy may have gone since the plan was made. That matters only if chunks were to
    // come from it: with local empty, the assembler never touches the null file.
    if (!plan.local.empty() && !localFile) return PatchOutcome::WholeCopy;
    ChunkAssembler assembled(plan.chunks, plan.local, localFile ? &*localFile : nullptr, staging);
    auto placed = tools_.placer.placeFile(assembled, rel, entry, localFile ? &*localFile : nullptr);
    if (placed) return PatchOutcome::Placed;
    if (auto err = ctx.err()) return fail(*err);
    // A file in use can't be replaced either way; the gzip copy would need the same room.
    if (placed.error().is(errFileInUse()) || placed.error().is(errDiskFull())) return fail(placed.error());
    return PatchOutcome::WholeCopy;
}

}  // namespace runegate
