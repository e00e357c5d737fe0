/*
 * Tracks the progress of a file fetched in pieces, with one mutex over all state that changes.
 * Fetchers take a piece, advance it member by member and report their end; the hashing thread
 * sleeps in waitPast until one of these lets it go on. Each fetcher must call ended once, since
 * waitPast counts on running_ reaching 0 when no more progress can come.
 */
#include "core/engine/fetch/piece_board.h"

namespace runegate {

PieceBoard::PieceBoard(std::vector<OutputPiece> pieces, std::vector<std::int64_t> starts, unsigned fetchers)
    : pieces_(std::move(pieces)), starts_(std::move(starts)), running_(fetchers) {}

std::optional<std::size_t> PieceBoard::take() {
    std::lock_guard lock(mu_);
    while (nextTaken_ < pieces_.size() && pieces_[nextTaken_].next == pieces_[nextTaken_].last) ++nextTaken_;
    // Pieces already whole were passed over above; after a first failure no further piece is
    // handed out.
    if (nextTaken_ == pieces_.size() || failure_) return std::nullopt;
    return nextTaken_++;
}

OutputPiece PieceBoard::piece(std::size_t k) {
    std::lock_guard lock(mu_);
    return pieces_[k];
}

void PieceBoard::advance(std::size_t k, std::uint32_t next) {
    {
        std::lock_guard lock(mu_);
        pieces_[k].next = next;
    }
    moved_.notify_all();
}

void PieceBoard::ended(const Status& outcome) {
    {
        std::lock_guard lock(mu_);
        if (!outcome && !failure_) failure_ = outcome.error();
        --running_;
    }
    moved_.notify_all();
}

std::int64_t PieceBoard::waitPast(std::int64_t hashed) {
    std::unique_lock lock(mu_);
    moved_.wait(lock, [&] { return wholeEnd() > hashed || running_ == 0; });
    // A result not past hashed means that the fetchers have all ended; failure() then tells
    // whether one of them failed.
    return wholeEnd();
}

std::optional<Error> PieceBoard::failure() {
    std::lock_guard lock(mu_);
    return failure_;
}

// Needs mu_ held and the pieces in file order. With piece [0, 4) at 4 and piece [4, 8) at 6, the
// file is whole up to starts_[6], however far later pieces have come.
std::int64_t PieceBoard::wholeEnd() const {
    for (const OutputPiece& p : pieces_)
        if (p.next < p.last) return starts_[p.next];
    return starts_.back();
}

}  // namespace runegate
