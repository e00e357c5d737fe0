#pragma once
// What the threads of a file fetched in pieces (split_copy.h) share: how far each piece has
// come, which pieces are still to be handed out, and how the fetchers ended. The hashing
// thread waits here until the file is whole past what it has hashed.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "core/engine/placing/resumable_output.h"
#include "core/platform/error.h"

namespace runegate {

class PieceBoard {
public:
    // starts: where each member's chunk begins in the file, and the file's size last.
    PieceBoard(std::vector<OutputPiece> pieces, std::vector<std::int64_t> starts, unsigned fetchers);

    // The next piece with members left that no fetcher has taken; none when there is none.
    std::optional<std::size_t> take();
    OutputPiece piece(std::size_t k);
    // Piece k is whole up to member next.
    void advance(std::size_t k, std::uint32_t next);
    // A fetcher is done; the first failure among them is kept.
    void ended(const Status& outcome);
    // Waits until the file is whole past `hashed`, or every fetcher has ended; how far the file
    // is whole from its start.
    std::int64_t waitPast(std::int64_t hashed);
    std::optional<Error> failure();

private:
    std::int64_t wholeEnd() const;

    std::mutex mu_;
    std::condition_variable moved_;
    std::vector<OutputPiece> pieces_;
    std::vector<std::int64_t> starts_;
    std::size_t nextTaken_ = 0;
    unsigned running_;
    std::optional<Error> failure_;
};

}  // namespace runegate
