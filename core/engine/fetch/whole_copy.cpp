#include "core/engine/fetch/whole_copy.h"

#include "core/engine/placing/staged_gzip.h"
#include "core/engine/transport/count_reader.h"
#include "core/engine/transport/throttled_reader.h"
#include "core/paths/url.h"

namespace runegate {

namespace {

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

}  // namespace

// The request for the entry's gzip copy, or for its bytes from `from` on. The query names the
// version, so that no cache on the way serves an older copy.
Request copyRequest(const std::string& rel, const FileEntry& entry, std::int64_t from) {
    Request request{"files/" + rel + ".gz", versionQuery(entry.Hash)};
    request.download = true;
    if (from > 0) {
        request.range = ByteRange{from, entry.GzSize - 1};
        request.objectSize = entry.GzSize;
    }
    return request;
}

Status WholeCopy::fetch(const Context& ctx, const std::string& rel, const FileEntry& entry, const ByteCountFn& onBytes,
                        const ByteCountFn& onPlan) {
    std::optional<StagedGzip> staged;
    if (tools_.packed(entry) && entry.Size >= resumableSize) staged.emplace(tools_.placer.root(), entry.Hash, tools_.staging);
    std::int64_t from = staged ? staged->resumeAt() : 0;
    std::optional<Served> response;
    if (from > 0 && from < entry.GzSize) {
        auto rest = tools_.transport.getFrom(ctx, tools_.sources, copyRequest(rel, entry, from));
        // A transfer that failed leaves the staged bytes for the next attempt; an answer that
        // is not the rest of this copy leaves the whole copy to fetch.
        if (!rest && !rest.error().is(errHttpStatus())) return fail(rest.error());
        if (rest && rest->response.status == 206) {
            response = std::move(*rest);
        } else {
            staged->restart();
            from = 0;
            // A host that ignores the range sends the whole copy: taken as it comes.
            if (rest) response = std::move(*rest);
        }
    } else if (from > entry.GzSize) {
        staged->restart();  // longer than the copy: not of it
        from = 0;
    }
    // The file bar's total: what this attempt transfers (after a patch planned otherwise).
    if (tools_.store && onPlan) onPlan(entry.GzSize - from);
    const bool allStaged = from > 0 && from == entry.GzSize;
    if (!response && !allStaged) {
        auto whole = tools_.transport.getFrom(ctx, tools_.sources, copyRequest(rel, entry, 0));
        if (!whole) return fail(whole.error());
        response = std::move(*whole);
    }
    NoBytes nothing;  // all of the copy is staged already
    Reader& body = response ? *response->response.body : static_cast<Reader&>(nothing);
    ThrottledReader capped(body, tools_.transport.cap(), ctx);
    countReader counted(capped, onBytes);
    StagingReader staging(counted, staged ? &*staged : nullptr);
    NoBytes noPrefix;
    JoinedReader compressed(staged ? staged->prefix() : static_cast<Reader&>(noPrefix), staging);
    auto placed = tools_.placer.placeGzip(compressed, rel, entry, tools_.membersOf(entry));
    // Whole members that make a wrong file (a copy changed mid-upload, say) are never resumed
    // from; a transfer cut off, a full disk or a cancelled run leave them for the next attempt.
    if (staged && (placed || placed.error().kind() == ErrorKind::Definite)) staged->clear();
    return placed;
}

}  // namespace runegate
