#pragma once
// gzip bytes for fixtures and for the test server's gzip-encoded answers, made by zlib itself
// so that tests decode what real servers and tools produce.

#include <string>
#include <string_view>

namespace runegate::testing {

// One complete gzip member (header, deflate data, CRC-32 and length trailer) holding data.
// Throws std::runtime_error if zlib refuses.
std::string gzipBytes(std::string_view data, int level = 6);

}  // namespace runegate::testing
