#pragma once
// A bound on the compressed bytes of a file's gzip copy. Decompression can take in bytes
// without giving out any (a stream of empty gzip members, say), so the size check after it
// never trips; the compressed side needs its own limit.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "core/platform/reader.h"

namespace runegate {

// The most bytes that any sensible gzip copy of size bytes in at most `members` members takes:
// each member adds its header and trailer and at least one deflate block, stored
// (incompressible) deflate blocks add 5 bytes per 16 KiB or more; the margin leaves room for a
// file name in a header and for a few members more. A pack (one member per chunk: 131,072 of
// them for a big file) needs its members counted: about 20 bytes each would pass the margin.
constexpr std::int64_t gzipBound(std::int64_t size, std::int64_t members = 1) {
    constexpr std::int64_t margin = 1 << 20;
    constexpr std::int64_t perMember = 64;  // header, trailer and a block's head, with room
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    size = std::max<std::int64_t>(size, 0);
    members = std::max<std::int64_t>(members, 1);
    if (size > most / 4 || members > most / 4 / perMember) return most;
    return size + (size / 16384 + members) * 5 + members * perMember + margin;
}

// Passes reads through until more than limit bytes have come; then fails with `excess`.
class BoundReader : public Reader {
public:
    BoundReader(Reader& source, std::int64_t limit, std::string excess)
        : source_(source), left_(limit), excess_(std::move(excess)) {}

    Result<std::size_t> read(std::span<char> buffer) override {
        auto n = source_.read(buffer);
        if (!n) return n;
        left_ -= static_cast<std::int64_t>(*n);
        if (left_ < 0) return fail(excess_);
        return n;
    }

private:
    Reader& source_;
    std::int64_t left_;
    std::string excess_;
};

}  // namespace runegate
