#pragma once
// A game file from its whole gzip copy in one request. A big pack's bytes are staged as they
// arrive (staged_gzip.h), and what an earlier attempt or run staged is taken up again by one
// range request from its last whole member's end.

#include <string>

#include "core/engine/fetch/fetch_tools.h"
#include "core/hashing/hash_file.h"

namespace runegate {

// The request for the entry's gzip copy, or for its bytes from `from` on: the one place the
// copy's address is made.
Request copyRequest(const std::string& rel, const FileEntry& entry, std::int64_t from);

class WholeCopy {
public:
    explicit WholeCopy(const FetchTools& tools) : tools_(tools) {}

    // onBytes hears of the compressed bytes as they arrive; onPlan (may be empty), before the
    // first byte, of the bytes this attempt transfers when the folder has packs.
    Status fetch(const Context& ctx, const std::string& rel, const FileEntry& entry, const ByteCountFn& onBytes,
                 const ByteCountFn& onPlan);

private:
    const FetchTools& tools_;
};

}  // namespace runegate
