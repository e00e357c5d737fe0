#pragma once
// The connections a run may have open that no download worker holds: Transfers less the
// workers. A big file fetched in pieces (split_copy.h) borrows them for its pieces beside the
// one its worker holds, and gives them back when it is done, so that the requests in flight
// never pass Transfers. The run (SyncRun) owns it; a worker that runs out of work gives its
// own connection here.

#include <atomic>

namespace runegate {

class ConnectionShare {
public:
    explicit ConnectionShare(unsigned spare = 0) : spare_(spare) {}

    // Up to `most` connections, as many as are spare now.
    unsigned borrow(unsigned most);
    void giveBack(unsigned n) { spare_ += n; }

private:
    std::atomic<unsigned> spare_;
};

// Connections borrowed from a share (none without one), given back when this goes.
class BorrowedConnections {
public:
    BorrowedConnections(ConnectionShare* share, unsigned most)
        : share_(share), count_(share && most > 0 ? share->borrow(most) : 0) {}
    ~BorrowedConnections() { keepOnly(0); }
    BorrowedConnections(const BorrowedConnections&) = delete;
    BorrowedConnections& operator=(const BorrowedConnections&) = delete;

    unsigned count() const { return count_; }
    // Gives back all but n.
    void keepOnly(unsigned n) {
        if (count_ <= n) return;
        share_->giveBack(count_ - n);
        count_ = n;
    }

private:
    ConnectionShare* share_;
    unsigned count_;
};

}  // namespace runegate
