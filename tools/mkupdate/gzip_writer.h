#pragma once
// gzip members written into a file through one zlib stream: a plain header (no name, time 0,
// so that equal content gives equal bytes), the deflated data, the CRC-32 and length trailer.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/platform/error.h"
#include "core/platform/fs.h"
#include "core/platform/sha256.h"

namespace runegate::mkupdate {

class GzipWriter {
public:
    GzipWriter(File& out, int level);
    ~GzipWriter();
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    // Adds data to the member being written.
    Status write(std::span<const char> data);
    // Ends the member; the next write starts another one.
    Status finish();
    // Bytes written to the file so far.
    std::int64_t written() const { return written_; }
    // The SHA-256 of every byte written, once the last member is finished.
    std::string writtenHash() { return outSha_.hex(); }

private:
    Status pump(std::span<const char> data, int flush);

    File& out_;
    std::vector<char> buffer_;
    z_stream z_{};
    // Every member's header says "Unix" (3), whichever system made it: zlib writes its own
    // system's code otherwise, and bundles, named by their bytes' hash, would differ between
    // mkupdate and mkupdate.exe for the same game.
    gz_header header_{.os = 3};
    bool ok_ = false;
    std::int64_t written_ = 0;
    Sha256 outSha_;
};

}  // namespace runegate::mkupdate
