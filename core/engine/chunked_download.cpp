#include "core/engine/chunked_download.h"

#include <new>
#include <unordered_set>

#include "core/engine/byte_range.h"
#include "core/engine/chunk_staging.h"
#include "core/engine/count_reader.h"
#include "core/engine/engine.h"
#include "core/engine/side_files.h"
#include "core/engine/throttled_reader.h"
#include "core/engine/whole_file_verify.h"
#include "core/paths/url.h"
#include "core/platform/fs.h"
#include "core/platform/gunzip.h"
#include "core/platform/limit_reader.h"
#include "core/platform/read_all.h"
#include "core/platform/sha256.h"

namespace runegate {

namespace {

constexpr const char* corrupted = "downloaded file is corrupted";
constexpr const char* badMember = "a member of the pack does not hold its chunk";

// The new file's bytes in order: each chunk read from the local copy where it has it, the
// others from the staging folder. One chunk is held here at a time.
class ChunkAssembler : public Reader {
public:
    ChunkAssembler(const std::vector<PackChunk>& chunks, const LocalChunks& local, File* localFile,
                   const ChunkStaging& staging)
        : chunks_(chunks), local_(local), localFile_(localFile), staging_(staging) {}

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
    Result<std::string> load(const PackChunk& chunk) {
        auto found = local_.find(chunk.hash);
        if (found == local_.end()) return staging_.take(chunk);
        if (auto ok = localFile_->seek(found->second.offset); !ok) return fail(ok.error());
        std::string out(found->second.length, '\0');
        std::size_t got = 0;
        while (got < out.size()) {
            auto n = localFile_->read(std::span(out).subspan(got));
            if (!n) return fail(n.error());
            if (*n == 0) return fail("the local copy changed while it was read");
            got += *n;
        }
        return out;
    }

    const std::vector<PackChunk>& chunks_;
    const LocalChunks& local_;
    File* localFile_;
    const ChunkStaging& staging_;
    std::size_t next_ = 0;
    std::string current_;
    std::size_t pos_ = 0;
};

// One member's chunk, inflated to at most its length and checked against its hash.
Result<std::string> inflateMember(Reader& member, const PackChunk& chunk) {
    auto gz = openGunzip(member);
    if (!gz) return fail(gz.error());
    std::string out(std::size_t{chunk.length} + 1, '\0');
    std::size_t got = 0;
    while (got < out.size()) {
        auto n = (*gz)->read(std::span(out).subspan(got));
        if (!n) return fail(n.error());
        if (*n == 0) break;
        got += *n;
    }
    out.resize(got);
    Sha256 sha;
    sha.update(out);
    if (got != chunk.length || sha.hex() != chunk.hash) return fail(badMember);
    return out;
}

// Reads what is left of a member that is not needed; fails when the body ends first.
Status skipMember(Reader& member, std::int64_t size) {
    char buffer[16384];
    std::int64_t got = 0;
    for (;;) {
        auto n = member.read(buffer);
        if (!n) return fail(n.error());
        if (*n == 0) break;
        got += static_cast<std::int64_t>(*n);
    }
    if (got != size) return fail(badMember);
    return {};
}

// Streams a run's members from body, keeping the chunks wanted in staging. A bad member, or a
// chunk that can't be kept, fails with a definite error; a failed read with its own.
Status stageRun(Reader& body, const std::vector<PackChunk>& chunks, const MemberRun& run,
                const std::vector<bool>& wanted, ChunkStaging& staging) {
    for (std::size_t i = run.first; i < run.last; ++i) {
        LimitReader member(body, chunks[i].member);
        if (!wanted[i]) {
            if (auto ok = skipMember(member, chunks[i].member); !ok) return ok;
            continue;
        }
        auto chunk = inflateMember(member, chunks[i]);
        if (!chunk) return fail(chunk.error());
        if (!staging.keep(chunks[i], *chunk)) return fail("no room to stage a chunk");
    }
    return {};
}

// "bytes <begin>-<end - 1>/<size>": the one answer to a range request for the run.
std::string contentRangeOf(const MemberRun& run, std::int64_t size) {
    return "bytes " + std::to_string(run.begin) + "-" + std::to_string(run.end - 1) + "/" + std::to_string(size);
}

}  // namespace

LocalChunks localChunks(const std::string& path, const ChunkParams& p, const std::vector<PackChunk>& wanted) {
    constexpr std::int64_t notFound = -1;
    LocalChunks found;
    auto file = File::openRegular(path);
    if (!file) return found;
    for (const PackChunk& c : wanted) found.try_emplace(c.hash, LocalChunk{notFound, 0});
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

std::vector<MemberRun> planRuns(const std::vector<PackChunk>& chunks, const std::vector<bool>& needed) {
    std::vector<MemberRun> runs;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (!needed[i]) continue;
        const std::int64_t begin = chunks[i].offset;
        const std::int64_t end = begin + chunks[i].member;
        if (!runs.empty() && begin - runs.back().end < runGapLimit && end - runs.back().begin <= runSpanLimit) {
            runs.back().last = i + 1;
            runs.back().end = end;
        } else {
            runs.push_back(MemberRun{i, i + 1, begin, end});
        }
    }
    return runs;
}

bool runsSaveEnough(const std::vector<MemberRun>& runs, std::int64_t gzSize) {
    std::int64_t cost = 0;
    for (const MemberRun& run : runs) cost += run.end - run.begin + requestCost;
    return cost <= gzSize / 4 * 3;
}

Result<StoreWay> Engine::downloadPatch(const Context& ctx, const std::string& rel, const ByteCountFn& onBytes,
                                       const ByteCountFn& onPlan, const FileEntry& entry) {
    const std::string target = joinPath(Root, rel);
    // Only a regular file is a local copy; without one, the whole copy is one request.
    if (!File::openRegular(target)) return StoreWay::GzipCopy;
    std::vector<PackChunk> chunks;
    LocalChunks local;
    // What a file's index and the cut of its local copy take grows with the file: memory
    // running out there costs this file its patch, not the run.
    try {
        auto index = fetchPackIndex(ctx, entry);
        if (!index) {
            if (auto err = ctx.err()) return fail(*err);
            return StoreWay::GzipCopy;
        }
        chunks = std::move(index->first);
        local = localChunks(target, Store->params, chunks);
    } catch (const std::bad_alloc&) {
        return StoreWay::GzipCopy;
    }
    ChunkStaging staging(Root, entry.Hash, stagingRoom);
    // A chunk found neither locally nor staged is fetched once, however often the file holds it.
    std::vector<bool> wanted(chunks.size());
    std::unordered_set<std::string_view> planned;
    for (std::size_t i = 0; i < chunks.size(); ++i)
        wanted[i] = !local.contains(chunks[i].hash) && !staging.has(chunks[i]) && planned.insert(chunks[i].hash).second;
    const std::vector<MemberRun> runs = planRuns(chunks, wanted);
    if (!runsSaveEnough(runs, entry.GzSize)) return StoreWay::GzipCopy;

    std::int64_t planBytes = 0;
    for (const MemberRun& run : runs) planBytes += run.end - run.begin;
    if (onPlan) onPlan(planBytes);
    for (const MemberRun& run : runs) {
        // The query names the version, so that no cache on the way serves an older copy.
        auto response = getFrom(ctx, fileAddresses(), "files/" + rel + ".gz", versionQuery(entry.Hash),
                                std::chrono::seconds(0), idleLimit, /*stored=*/true,
                                ByteRange{run.begin, run.end - 1});
        if (!response) {
            if (response.error().is(errHttpStatus())) return StoreWay::GzipCopy;
            return fail(response.error());
        }
        ThrottledReader capped(*response->response.body, downloadRate, ctx);
        countReader counted(capped, onBytes);
        if (response->response.status == 200) {
            // A host that ignores ranges sends the whole copy: the file is taken from it.
            if (onPlan) onPlan(entry.GzSize);
            if (auto placed = placeGzip(rel, counted, entry); !placed) return fail(placed.error());
            staging.clear();
            return StoreWay::Placed;
        }
        if (response->response.contentRange != contentRangeOf(run, entry.GzSize)) return StoreWay::GzipCopy;
        if (auto staged = stageRun(counted, chunks, run, wanted, staging); !staged) {
            if (staged.error().kind() != ErrorKind::Definite) return fail(staged.error());
            return StoreWay::GzipCopy;
        }
    }

    auto localFile = File::openRegular(target);
    if (!local.empty() && !localFile) return StoreWay::GzipCopy;
    const std::string temp = tempPathFor(target);
    (void)removeFile(temp);
    auto file = File::createNew(temp, 0666);
    if (!file) return StoreWay::GzipCopy;
    Status outcome;
    {
        ChunkAssembler assembled(chunks, local, localFile ? &*localFile : nullptr, staging);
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

Result<std::pair<std::vector<PackChunk>, std::int64_t>> Engine::fetchPackIndex(const Context& ctx,
                                                                                const FileEntry& entry) {
    auto response = getFrom(ctx, fileAddresses(), packIndexPath(entry.Hash), "", std::chrono::seconds(0), idleLimit,
                            /*stored=*/true);
    if (!response) return fail(response.error());
    ThrottledReader capped(*response->response.body, downloadRate, ctx);
    auto bytes = readAll(capped, packIndexBound(entry.Size, Store->params), Error("a pack index longer than it may be"));
    if (!bytes) return fail(bytes.error());
    auto chunks = decodePackIndex(*bytes, entry.Size, entry.GzSize, Store->params);
    if (!chunks) return fail(chunks.error());
    return std::pair(std::move(*chunks), static_cast<std::int64_t>(bytes->size()));
}

}  // namespace runegate
