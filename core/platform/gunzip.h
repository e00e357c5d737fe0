#pragma once
// Streaming gzip decompression (RFC 1952) over another Reader, with zlib. Accepts one member
// or several concatenated ones and checks each member's CRC-32 and length trailer. Zeros
// after the last member, up to the end, are padding (as gzip, pigz, busybox and Python take
// them); any other byte after it fails: "gzip: data after the end of the gzip stream".

#include <memory>

#include "core/platform/reader.h"

namespace runegate {

// Reads and validates the gzip header at once: an empty or non-gzip source fails here.
// The source must outlive the returned reader.
Result<std::unique_ptr<Reader>> openGunzip(Reader& source);

}  // namespace runegate
