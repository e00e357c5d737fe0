#include "core/engine/fetch/whole_copy.h"

#include <algorithm>
#include <array>

#include "core/engine/fetch/copy_address.h"
#include "core/engine/placing/staged_gzip.h"
#include "core/engine/transport/count_reader.h"
#include "core/engine/transport/throttled_reader.h"
#include "core/platform/limit_reader.h"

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

// Drops the bytes of a bundle before a member, when a host that ignores Range sent it all.
Status skipBytes(Reader& body, std::int64_t count) {
    std::array<char, 64 * 1024> scrap;
    while (count > 0) {
        auto n = body.read(std::span(scrap.data(), static_cast<std::size_t>(std::min<std::int64_t>(count, scrap.size()))));
        if (!n) return fail(n.error());
        if (*n == 0) return fail("the bundle ends before the file's member");
        count -= static_cast<std::int64_t>(*n);
    }
    return {};
}

// The request for the entry's copy, or for its bytes from `from` on.
Request copyRequest(const CopyAddress& address, const FileEntry& entry, std::int64_t from) {
    return address.request(from, entry.GzSize - 1, entry.GzSize);
}

}  // namespace

Status WholeCopy::fetch(const Context& ctx, const std::string& rel, const FileEntry& entry, const ByteCountFn& onBytes,
                        const ByteCountFn& onPlan) {
    const CopyAddress address = copyAddress(tools_.layout, rel, entry);
    std::optional<StagedGzip> staged;
    if (!address.slice && tools_.packed(entry) && entry.Size >= resumableSize) staged.emplace(tools_.placer.root(), entry.Hash, tools_.staging);
    std::int64_t from = staged ? staged->resumeAt() : 0;
    std::optional<Served> response;
    if (from > 0 && from < entry.GzSize) {
        auto rest = tools_.transport.getFrom(ctx, tools_.sources, copyRequest(address, entry, from));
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
        auto whole = tools_.transport.getFrom(ctx, tools_.sources, copyRequest(address, entry, 0));
        if (!whole) return fail(whole.error());
        response = std::move(*whole);
    }
    NoBytes nothing;  // all of the copy is staged already
    Reader& body = response ? *response->response.body : static_cast<Reader&>(nothing);
    ThrottledReader capped(body, tools_.transport.cap(), ctx);
    // A member of a bundle: the whole bundle when the host ignored the range.
    if (address.slice && response && response->response.status == 200) {
        if (auto ok = skipBytes(capped, address.offset); !ok) return ok;
    }
    LimitReader member(capped, entry.GzSize);
    countReader counted(address.slice ? static_cast<Reader&>(member) : capped, onBytes);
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
