#include "core/engine/fetch/split_copy.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include "core/engine/fetch/pack_index_fetch.h"
#include "core/engine/fetch/piece_board.h"
#include "core/engine/fetch/whole_copy.h"
#include "core/engine/placing/whole_file_verify.h"
#include "core/engine/transport/count_reader.h"
#include "core/engine/transport/throttled_reader.h"
#include "core/platform/disk_space.h"
#include "core/platform/gunzip.h"
#include "core/platform/limit_reader.h"
#include "core/platform/sha256.h"

namespace runegate {

namespace {

// The smallest piece: below it a round trip costs more than the piece saves.
constexpr std::int64_t leastPieceBytes = std::int64_t{4} << 20;
// At most as many as a record holds (resumable_output.h).
constexpr std::size_t mostPieces = 64;
// More connections than this gain nothing on a line that four already fill.
constexpr unsigned mostFetchers = 8;
constexpr std::size_t hashBlock = std::size_t{1} << 20;

// A piece the host answered otherwise than asked: the whole copy is fetched instead.
const Error& errNotAsAsked() {
    static const Error e("the host did not send the part of the copy asked for");
    return e;
}

// The compressed bytes of members [from, last) of a piece.
std::int64_t bytesOf(const std::vector<PackChunk>& chunks, std::uint32_t from, std::uint32_t last) {
    if (from >= last) return 0;
    return chunks[last - 1].offset + chunks[last - 1].member - chunks[from].offset;
}

// One member inflated into buffer, which holds one byte more than any chunk: how many bytes
// it held.
Result<std::size_t> inflateMember(Reader& member, std::span<char> buffer) {
    auto gz = openGunzip(member);
    if (!gz) return fail(gz.error());
    std::size_t got = 0;
    while (got < buffer.size()) {
        auto n = (*gz)->read(buffer.subspan(got));
        if (!n) return fail(n.error());
        if (*n == 0) break;
        got += *n;
    }
    return got;
}

// One file's way by pieces: its index, its output and the threads that fill it.
class SplitJob {
public:
    SplitJob(const FetchTools& tools, const std::string& rel, const FileEntry& entry, std::vector<PackChunk> chunks,
             const ByteCountFn& onBytes)
        : tools_(tools), rel_(rel), entry_(entry), chunks_(std::move(chunks)),
          output_(tools.placer.root(), entry.Hash), onBytes_(onBytes) {
        std::int64_t at = 0;
        for (const PackChunk& c : chunks_) {
            starts_.push_back(at);
            at += c.length;
        }
        starts_.push_back(at);
    }

    Result<SplitOutcome> run(const Context& ctx, const ByteCountFn& onPlan);

private:
    Result<std::vector<OutputPiece>> preparePieces(std::optional<BorrowedConnections>& borrowed);
    Result<std::string> fetchAndHash(const Context& ctx, PieceBoard& board, unsigned fetchers);
    Status fetchPiece(const Context& ctx, PieceBoard& board, std::size_t k);
    Status writeMembers(Reader& body, PieceBoard& board, std::size_t k, OutputPiece piece);
    Result<std::string> hashInOrder(PieceBoard& board);

    const FetchTools& tools_;
    const std::string& rel_;
    const FileEntry& entry_;
    std::vector<PackChunk> chunks_;
    std::vector<std::int64_t> starts_;  // each chunk's place in the file, and the file's size
    ResumableOutput output_;
    const ByteCountFn& onBytes_;
};

// The pieces to fetch: those an earlier attempt recorded, or a fresh cut for as many fetchers
// as connections can be had (the worker's own and those borrowed), no more than there are
// pieces left.
Result<std::vector<OutputPiece>> SplitJob::preparePieces(std::optional<BorrowedConnections>& borrowed) {
    auto kept = output_.open(static_cast<std::uint32_t>(chunks_.size()));
    if (!kept) return fail(kept.error());
    std::vector<OutputPiece> pieces = std::move(*kept);
    unsigned left = 0;
    for (const OutputPiece& p : pieces) left += p.next < p.last ? 1 : 0;
    const unsigned most = pieces.empty() ? mostFetchers : std::min(left, mostFetchers);
    borrowed.emplace(tools_.connections, most > 0 ? most - 1 : 0);
    if (pieces.empty()) {
        pieces = cutPieces(chunks_, entry_.GzSize, 1 + borrowed->count());
        borrowed->keepOnly(std::min<unsigned>(static_cast<unsigned>(pieces.size()), mostFetchers) - 1);
        if (auto started = output_.start(pieces); !started) return fail(started.error());
    }
    return pieces;
}

Result<SplitOutcome> SplitJob::run(const Context& ctx, const ByteCountFn& onPlan) {
    std::optional<BorrowedConnections> borrowed;  // given back however this ends
    auto pieces = preparePieces(borrowed);
    if (!pieces) {
        if (pieces.error().kind() == ErrorKind::Final) return fail(pieces.error());
        output_.clear();
        return SplitOutcome::WholeCopy;  // the output can't be kept: the whole copy writes its own
    }
    std::int64_t left = 0;
    for (const OutputPiece& p : *pieces) left += bytesOf(chunks_, p.next, p.last);
    if (onPlan) onPlan(left);
    const unsigned fetchers = 1 + borrowed->count();
    PieceBoard board(*pieces, starts_, fetchers);
    auto hash = fetchAndHash(ctx, board, fetchers);
    if (!hash) {
        const Error& e = hash.error();
        // What a line, a cancel or a full disk cut short is resumed from; anything else the host
        // sent otherwise than asked, and the whole copy goes instead.
        if (e.kind() == ErrorKind::Definite) {
            output_.clear();
            return SplitOutcome::WholeCopy;
        }
        if (e.is(errDiskFull())) output_.clear();
        return fail(e);
    }
    if (auto closed = output_.close(); !closed) return fail(closed.error());
    if (*hash != entry_.Hash) {
        output_.clear();  // never resumed from twice
        return fail(std::string(corruptedFile));
    }
    if (auto placed = tools_.placer.placeWritten(output_.path(), rel_, entry_); !placed) return fail(placed.error());
    output_.clear();
    return SplitOutcome::Placed;
}

// The fetchers on threads of their own, the hash on this one; the first failure of either
// stops the rest.
Result<std::string> SplitJob::fetchAndHash(const Context& parent, PieceBoard& board, unsigned fetchers) {
    const Context ctx = parent.withCancel();
    Result<std::string> hash;
    {
        std::vector<std::jthread> threads;
        for (unsigned f = 0; f < fetchers; ++f) {
            threads.emplace_back([&] {
                Status outcome;
                while (auto k = board.take()) {
                    outcome = fetchPiece(ctx, board, *k);
                    if (!outcome) break;
                }
                if (!outcome) ctx.cancel();
                board.ended(outcome);
            });
        }
        hash = hashInOrder(board);
        if (!hash) ctx.cancel();
    }
    if (!hash) return hash;
    if (auto failed = board.failure()) return fail(*failed);
    return hash;
}

Status SplitJob::fetchPiece(const Context& ctx, PieceBoard& board, std::size_t k) {
    const OutputPiece piece = board.piece(k);
    const std::int64_t begin = chunks_[piece.next].offset;
    const std::int64_t end = begin + bytesOf(chunks_, piece.next, piece.last);
    const Request request = copyAddress(tools_.layout, rel_, entry_).request(begin, end - 1, entry_.GzSize);
    auto response = tools_.transport.getFrom(ctx, tools_.sources, request);
    if (!response) return fail(response.error().is(errHttpStatus()) ? errNotAsAsked() : response.error());
    if (request.range && response->response.status != 206) return fail(errNotAsAsked());
    ThrottledReader capped(*response->response.body, tools_.transport.cap(), ctx);
    countReader counted(capped, onBytes_);
    return writeMembers(counted, board, k, piece);
}

// Each member through its own length, inflated to exactly its chunk's length and written where
// the chunk lies; the record follows every member.
Status SplitJob::writeMembers(Reader& body, PieceBoard& board, std::size_t k, OutputPiece piece) {
    const std::size_t most = tools_.store->params.max + 1;
    auto buffer = std::make_unique_for_overwrite<char[]>(most);
    for (std::uint32_t i = piece.next; i < piece.last; ++i) {
        LimitReader member(body, chunks_[i].member);
        auto got = inflateMember(member, std::span(buffer.get(), std::min<std::size_t>(most, chunks_[i].length + 1)));
        if (!got) return fail(got.error());
        if (*got != chunks_[i].length) return fail(std::string(corruptedFile));
        if (auto ok = output_.file().writeAt(starts_[i], std::span<const char>(buffer.get(), *got)); !ok) return ok;
        output_.note(k, i + 1);
        board.advance(k, i + 1);
    }
    return {};
}

// The file's SHA-256, read back in its order as far as the pieces have made it whole (from the
// page cache: it was just written); empty when the fetchers ended first.
Result<std::string> SplitJob::hashInOrder(PieceBoard& board) {
    Sha256 sha;
    auto buffer = std::make_unique_for_overwrite<char[]>(hashBlock);
    std::int64_t hashed = 0;
    while (hashed < entry_.Size) {
        const std::int64_t whole = board.waitPast(hashed);
        if (whole <= hashed) return std::string();
        while (hashed < whole) {
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(whole - hashed, hashBlock));
            auto n = output_.file().readAt(hashed, std::span(buffer.get(), want));
            if (!n) return fail(n.error());
            if (*n == 0) return fail(std::string(corruptedFile));
            sha.update(std::span<const char>(buffer.get(), *n));
            hashed += static_cast<std::int64_t>(*n);
        }
    }
    return sha.hex();
}

}  // namespace

std::vector<OutputPiece> cutPieces(const std::vector<PackChunk>& chunks, std::int64_t gzSize, unsigned fetchers) {
    const auto n = static_cast<std::uint32_t>(chunks.size());
    if (n == 0) return {};
    if (fetchers <= 1) return {{0, n, 0}};  // one connection: one request, the hash keeps up anyway
    std::vector<OutputPiece> pieces;
    std::uint32_t first = 0;
    while (first < n) {
        const std::int64_t left = gzSize - chunks[first].offset;
        std::int64_t share = left / (2 * std::int64_t{fetchers});
        // The fetchers' first pieces grow with their place (fetchers shares in all): pieces
        // started together and as long would end together, and every connection would wait
        // out its next request's round trip at the same time, the line idle. Apart, the
        // others go on while one waits, and they keep apart.
        if (pieces.size() < fetchers) share = share * 2 * static_cast<std::int64_t>(pieces.size() + 1) / (fetchers + 1);
        const std::int64_t want = std::max(share, leastPieceBytes);
        std::uint32_t last = first + 1;
        while (last < n && chunks[last].offset - chunks[first].offset < want) ++last;
        // A rest too small for a piece of its own, or the record's last place, goes with this one.
        if (last < n && (gzSize - chunks[last].offset < leastPieceBytes || pieces.size() + 2 == mostPieces)) last = n;
        pieces.push_back({first, last, first});
        first = last;
    }
    return pieces;
}

Result<SplitOutcome> SplitCopy::fetch(const Context& ctx, const std::string& rel, const FileEntry& entry,
                                      const ByteCountFn& onBytes, const ByteCountFn& onPlan) {
    std::vector<PackChunk> chunks;
    // An index's memory grows with the file: running out costs this file its pieces, not the run.
    try {
        auto index = fetchPackIndex(tools_, ctx, entry);
        if (!index) {
            if (auto err = ctx.err()) return fail(*err);
            return SplitOutcome::WholeCopy;
        }
        chunks = std::move(*index);
    } catch (const std::bad_alloc&) {
        return SplitOutcome::WholeCopy;
    }
    if (chunks.empty()) return SplitOutcome::WholeCopy;
    SplitJob job(tools_, rel, entry, std::move(chunks), onBytes);
    return job.run(ctx, onPlan);
}

}  // namespace runegate
