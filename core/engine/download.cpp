#include "core/engine/count_reader.h"
#include "core/engine/engine.h"
#include "core/engine/gzip_bound.h"
#include "core/engine/side_files.h"
#include "core/engine/staged_gzip.h"
#include "core/engine/staged_target.h"
#include "core/engine/throttled_reader.h"
#include "core/engine/whole_file_verify.h"
#include "core/paths/url.h"
#include "core/platform/fs.h"
#include "core/platform/gunzip.h"

namespace runegate {

namespace {

constexpr const char* corrupted = "downloaded file is corrupted";

// Hands on what it reads and stages it, when there is somewhere to.
class StagingReader : public Reader {
public:
    StagingReader(Reader& source, StagedGzip* staged) : source_(source), staged_(staged) {}
    Result<std::size_t> read(std::span<char> buffer) override {
        auto n = source_.read(buffer);
        if (n && staged_) staged_->append(buffer.first(*n));
        return n;
    }

private:
    Reader& source_;
    StagedGzip* staged_;
};

// No bytes at all: the body of a request not made.
class NoBytes : public Reader {
public:
    Result<std::size_t> read(std::span<char>) override { return std::size_t{0}; }
};

// first's bytes, then second's.
class JoinedReader : public Reader {
public:
    JoinedReader(Reader& first, Reader& second) : first_(first), second_(second) {}
    Result<std::size_t> read(std::span<char> buffer) override {
        if (!firstDone_) {
            auto n = first_.read(buffer);
            if (!n || *n > 0) return n;
            firstDone_ = true;
        }
        return second_.read(buffer);
    }

private:
    Reader& first_;
    Reader& second_;
    bool firstDone_ = false;
};

// "bytes <from>-<size - 1>/<size>": what a 206 must say to carry the rest of a copy of size bytes.
std::string restOf(std::int64_t from, std::int64_t size) {
    return "bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" + std::to_string(size);
}

}  // namespace

const Error& errFileInUse() {
    static const Error e("a game file is in use - close Lineage II and press Full Check", ErrorKind::Final);
    return e;
}

Status Engine::download(const Context& ctx, const std::string& rel, const ByteCountFn& onBytes, const FileEntry& entry,
                        const ByteCountFn& onPlan) {
    // Every way writes the temporary file beside the target.
    if (auto ok = makeFolderFor(rel); !ok) return ok;
    const bool packed = Store && entry.Size >= Store->threshold && isStoreHash(entry.Hash);
    if (packed) {
        // Before any way makes its temporary file, so that a later run finds one left by a kill.
        (void)noteTarget(Root, entry.Hash, rel);
        auto patched = downloadPatch(ctx, rel, onBytes, onPlan, entry);
        if (!patched) return fail(patched.error());
        if (*patched == StoreWay::Placed) return {};
    }
    return fetchWhole(ctx, rel, onBytes, onPlan, entry);
}

Status Engine::fetchWhole(const Context& ctx, const std::string& rel, const ByteCountFn& onBytes,
                          const ByteCountFn& onPlan, const FileEntry& entry) {
    std::optional<StagedGzip> staged;
    if (Store && entry.Size >= Store->threshold && entry.Size >= resumableSize && isStoreHash(entry.Hash))
        staged.emplace(Root, entry.Hash, stagingRoom);
    std::int64_t from = staged ? staged->resumeAt() : 0;
    std::optional<Served> response;
    if (from > 0 && from < entry.GzSize) {
        // The query names the version, so that no cache on the way serves an older copy.
        auto rest = getFrom(ctx, fileAddresses(), "files/" + rel + ".gz", versionQuery(entry.Hash),
                            std::chrono::seconds(0), idleLimit, /*stored=*/true, ByteRange{from, entry.GzSize - 1});
        // A transfer that failed leaves the staged bytes for the next attempt; an answer that
        // is not the rest of this copy leaves the whole copy to fetch.
        if (!rest && !rest.error().is(errHttpStatus())) return fail(rest.error());
        if (rest && rest->response.status == 206 && rest->response.contentRange == restOf(from, entry.GzSize)) {
            response = std::move(*rest);
        } else {
            staged->restart();
            from = 0;
            // A host that ignores the range sends the whole copy: taken as it comes.
            if (rest && rest->response.status == 200) response = std::move(*rest);
        }
    } else if (from > entry.GzSize) {
        staged->restart();  // longer than the copy: not of it
        from = 0;
    }
    // The file bar's total: what this attempt transfers (after a patch planned otherwise).
    if (Store && onPlan) onPlan(entry.GzSize - from);
    const bool allStaged = from > 0 && from == entry.GzSize;
    if (!response && !allStaged) {
        auto whole = getFrom(ctx, fileAddresses(), "files/" + rel + ".gz", versionQuery(entry.Hash),
                             std::chrono::seconds(0), idleLimit, /*stored=*/true);
        if (!whole) return fail(whole.error());
        response = std::move(*whole);
    }
    NoBytes nothing;  // all of the copy is staged already
    Reader& body = response ? *response->response.body : static_cast<Reader&>(nothing);
    ThrottledReader capped(body, downloadRate, ctx);
    countReader counted(capped, onBytes);
    StagingReader staging(counted, staged ? &*staged : nullptr);
    NoBytes noPrefix;
    JoinedReader compressed(staged ? staged->prefix() : static_cast<Reader&>(noPrefix), staging);
    auto placed = placeGzip(rel, compressed, entry);
    // Whole members that make a wrong file (a copy changed mid-upload, say) are never resumed
    // from; a transfer cut off, a full disk or a cancelled run leave them for the next attempt.
    if (staged && (placed || placed.error().kind() == ErrorKind::Definite)) staged->clear();
    return placed;
}

Status Engine::placeGzip(const std::string& rel, Reader& compressed, const FileEntry& entry) {
    // A pack has a member per chunk: at most one per min bytes.
    const std::int64_t members = Store && entry.Size >= Store->threshold
                                     ? entry.Size / static_cast<std::int64_t>(Store->params.min) + 1
                                     : 1;
    BoundReader bounded(compressed, gzipBound(entry.Size, members), corrupted);
    auto gz = openGunzip(bounded);
    if (!gz) return fail(gz.error());
    return placeFile(**gz, rel, entry);
}

void Engine::notePlaced(const std::string& rel, const std::string& hash) {
    auto info = statPath(joinPath(Root, rel));
    if (!info) return;
    std::lock_guard lock(cacheMu);
    cache[rel] = cacheEntry{info->size, info->mtimeNs, hash};
}

}  // namespace runegate
