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

// The most bytes that any sensible gzip copy of size bytes takes: stored (incompressible)
// deflate blocks add 5 bytes per 65,535, a member adds its header and trailer; the margin
// leaves room for a file name in the header and for a few concatenated members.
constexpr std::int64_t gzipBound(std::int64_t size) {
    constexpr std::int64_t margin = 1 << 20;
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    size = std::max<std::int64_t>(size, 0);
    if (size > most / 2) return most;
    return size + (size / 65535 + 1) * 5 + margin;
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
