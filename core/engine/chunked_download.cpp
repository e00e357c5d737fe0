#include "core/engine/chunked_download.h"

#include <functional>
#include <new>
#include <mutex>

#include "core/engine/chunk_prefetch.h"
#include "core/engine/count_reader.h"
#include "core/engine/engine.h"
#include "core/engine/gzip_bound.h"
#include "core/engine/side_files.h"
#include "core/engine/staged_target.h"
#include "core/engine/throttled_reader.h"
#include "core/engine/whole_file_verify.h"
#include "core/paths/url.h"
#include "core/platform/fs.h"
#include "core/platform/sha256.h"
#include "core/store/chunk_verify.h"

namespace runegate {

namespace {

constexpr std::int64_t requestCost = 2048;  // bytes that a request and its response head are worth
// From this size on, a file is fetched by chunks even when they save nothing, to be resumable:
// below it a restart costs little, and one request beats hundreds over a line with long round trips.
constexpr std::int64_t resumableSize = std::int64_t{64} << 20;
constexpr const char* corrupted = "downloaded file is corrupted";

// The whole body of a response, failing past limit bytes.
Result<std::string> readBody(Reader& body, std::int64_t limit, const ByteCountFn& onBytes) {
    countReader counted(body, onBytes);
    BoundReader bounded(counted, limit, "a store object is longer than it may be");
    std::string out;
    char buffer[65536];
    for (;;) {
        auto n = bounded.read(buffer);
        if (!n) return fail(n.error());
        if (*n == 0) return out;
        out.append(buffer, *n);
    }
}

// The new file's bytes in order: each chunk read from the local copy where it has it, the
// others taken from the prefetch in the same order. One chunk is held here at a time.
class ChunkAssembler : public Reader {
public:
    ChunkAssembler(const std::vector<ChunkRef>& chunks, const LocalChunks& local,
                   File* localFile, ChunkPrefetch& others)
        : chunks_(chunks), local_(local), localFile_(localFile), others_(others) {}

    Result<std::size_t> read(std::span<char> buffer) override {
        while (pos_ == current_.size()) {
            if (next_ == chunks_.size()) return std::size_t{0};
            auto loaded = load(chunks_[next_++]);
            if (!loaded) return fail(loaded.error());
            current_ = std::move(*loaded);
            pos_ = 0;
        }
        std::size_t n = std::min(buffer.size(), current_.size() - pos_);
        std::copy_n(current_.data() + pos_, n, buffer.data());
        pos_ += n;
        return n;
    }

private:
    Result<std::string> load(const ChunkRef& ref) {
        auto found = local_.find(ref.hash);
        if (found != local_.end()) return readLocal(found->second);
        return others_.next();
    }

    Result<std::string> readLocal(const LocalChunk& at) {
        if (auto ok = localFile_->seek(at.offset); !ok) return fail(ok.error());
        std::string out(at.length, '\0');
        std::size_t got = 0;
        while (got < out.size()) {
            auto n = localFile_->read(std::span(out).subspan(got));
            if (!n) return fail(n.error());
            if (*n == 0) return fail("the local copy changed while it was read");
            got += *n;
        }
        return out;
    }

    const std::vector<ChunkRef>& chunks_;
    const LocalChunks& local_;
    File* localFile_;
    ChunkPrefetch& others_;
    std::size_t next_ = 0;
    std::string current_;
    std::size_t pos_ = 0;
};

// The chunks of the index that the local copy doesn't hold, in order.
std::vector<ChunkRef> chunksToLoad(const std::vector<ChunkRef>& chunks,
                                   const LocalChunks& local) {
    std::vector<ChunkRef> out;
    for (const ChunkRef& c : chunks)
        if (!local.contains(c.hash)) out.push_back(c);
    return out;
}

}  // namespace

LocalChunks localChunks(const std::string& path, const ChunkParams& p, const std::vector<ChunkRef>& wanted) {
    constexpr std::int64_t notFound = -1;
    LocalChunks found;
    auto file = File::openRegular(path);
    if (!file) return found;
    for (const ChunkRef& ref : wanted) found.try_emplace(ref.hash, LocalChunk{notFound, 0});
    std::int64_t offset = 0;
    auto cut = forEachChunk(*file, p, [&](std::span<const char> chunk) -> Status {
        Sha256 sha;
        sha.update(chunk);
        auto at = found.find(sha.hex());
        if (at != found.end() && at->second.offset == notFound)
            at->second = LocalChunk{offset, static_cast<std::uint32_t>(chunk.size())};
        offset += static_cast<std::int64_t>(chunk.size());
        return {};
    });
    if (!cut) found.clear();
    std::erase_if(found, [](const auto& item) { return item.second.offset == notFound; });
    return found;
}

ChunkPlan planFetch(const std::vector<ChunkRef>& chunks, const LocalChunks& local,
                    const ChunkStaging& staged) {
    ChunkPlan plan;
    for (const ChunkRef& c : chunks) {
        if (local.contains(c.hash) || staged.has(c)) continue;
        plan.bytes += c.stored;
        ++plan.requests;
    }
    return plan;
}

bool chunksSaveEnough(const ChunkPlan& plan, std::int64_t gzSize, std::int64_t fileSize, std::int64_t indexSize) {
    const std::int64_t cost = plan.bytes + plan.requests * requestCost;
    if (cost <= gzSize / 4 * 3) return true;
    // A big file is worth its chunks when they cost about what its gzip copy does: what
    // arrives is staged, so a killed or cut-off download goes on where it stopped.
    return fileSize >= resumableSize && cost + indexSize <= gzSize + gzSize / 8;
}

Result<StoreWay> Engine::downloadChunked(const Context& ctx, const std::string& rel, const ByteCountFn& onBytes,
                                         const ByteCountFn& onPlan, const FileEntry& entry) {
    if (!Store || entry.Size < Store->threshold || !isStoreHash(entry.Hash)) return StoreWay::GzipCopy;
    // Before either way makes its temporary file, so that a later run finds one left by a kill.
    (void)noteTarget(Root, entry.Hash, rel);
    const std::string target = joinPath(Root, rel);
    std::vector<ChunkRef> chunks;
    std::int64_t indexSize = 0;
    LocalChunks local;
    std::vector<ChunkRef> others;
    // What a file's index and the cut of its local copy take grows with the file: memory
    // running out there costs this file its way through the store, not the run.
    try {
        auto index = fetchIndex(ctx, entry);
        if (!index) return StoreWay::GzipCopy;
        chunks = std::move(index->first);
        indexSize = index->second;
        local = localChunks(target, Store->params, chunks);
        others = chunksToLoad(chunks, local);
    } catch (const std::bad_alloc&) {
        return StoreWay::GzipCopy;
    }
    ChunkStaging staging(Root, entry.Hash, stagingRoom);
    const ChunkPlan plan = planFetch(chunks, local, staging);
    if (!chunksSaveEnough(plan, entry.GzSize, entry.Size, indexSize)) return StoreWay::GzipCopy;

    auto localFile = File::openRegular(target);
    if (!local.empty() && !localFile) return StoreWay::GzipCopy;
    const std::string temp = tempPathFor(target);
    (void)removeFile(temp);
    auto file = File::createNew(temp, 0666);
    if (!file) return StoreWay::GzipCopy;
    if (onPlan) onPlan(plan.bytes);
    // Chunks arrive on several threads; whoever hears of the bytes hears of them one at a time.
    std::mutex reportMu;
    const ByteCountFn reported = [&](std::int64_t n) {
        std::lock_guard lock(reportMu);
        onBytes(n);
    };
    auto loadChunk = [&](const ChunkRef& ref) -> Result<std::string> {
        if (staging.has(ref)) {
            if (auto staged = staging.take(ref)) return staged;
        }
        auto stored = fetchStored(ctx, chunkPath(ref.hash), ref.stored, reported);
        if (!stored) return fail(stored.error());
        auto chunk = decodeChunk(*stored, ref);
        if (chunk) staging.keep(ref, *stored);
        return chunk;
    };
    Status outcome;
    {
        ChunkPrefetch prefetch(loadChunk, std::move(others), Transfers > 1 ? Transfers : 0);
        ChunkAssembler assembled(chunks, local, localFile ? &*localFile : nullptr, prefetch);
        outcome = copyVerified(assembled, *file, entry.Size, entry.Hash, corrupted);
    }
    if (localFile) *localFile = File();  // closed before the rename: Windows won't replace an open file
    if (!outcome) {
        (void)removeFile(temp);
        if (auto err = ctx.err()) return fail(*err);
        // The gzip copy would need the same room.
        if (outcome.error().is(errDiskFull())) return fail(outcome.error());
        return StoreWay::GzipCopy;
    }
    if (!replaceFile(temp, target)) {
        (void)removeFile(temp);
        return fail(errFileInUse());
    }
    notePlaced(rel, entry.Hash);
    staging.clear();
    return StoreWay::Placed;
}

Result<std::pair<std::vector<ChunkRef>, std::int64_t>> Engine::fetchIndex(const Context& ctx, const FileEntry& entry) {
    const ByteCountFn uncounted = [](std::int64_t) {};
    auto bytes = fetchStored(ctx, indexPath(entry.Hash), indexBound(entry.Size, Store->params), uncounted);
    if (!bytes) return fail(bytes.error());
    auto chunks = decodeIndex(*bytes, entry.Size, Store->params);
    if (!chunks) return fail(chunks.error());
    return std::pair(std::move(*chunks), static_cast<std::int64_t>(bytes->size()));
}

Result<std::string> Engine::fetchStored(const Context& ctx, const std::string& path, std::int64_t limit,
                                        const ByteCountFn& onBytes) {
    auto slot = requestSlots.take(ctx);
    if (!slot) return fail(slot.error());
    auto response = getFrom(ctx, fileAddresses(), path, "", std::chrono::seconds(0), idleLimit, /*stored=*/true);
    if (!response) return fail(response.error());
    ThrottledReader capped(*response->response.body, downloadRate, ctx);
    return readBody(capped, limit, onBytes);
}

}  // namespace runegate
