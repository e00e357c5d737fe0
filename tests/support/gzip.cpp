/*
 * Compresses a buffer into a single gzip member in memory, with a guard object that frees zlib's
 * state on return and on throw alike.
 */
#include "support/gzip.h"

#include <climits>
#include <stdexcept>

#define ZLIB_CONST
#include <zlib.h>

namespace runegate::testing {

namespace {

// Ends the deflate stream however gzipBytes leaves.
struct DeflateStream {
    // Zeroed fields select zlib's default allocators and let deflateEnd run harmlessly after a
    // failed deflateInit2.
    z_stream zs{};
    ~DeflateStream() { deflateEnd(&zs); }
};

}  // namespace

std::string gzipBytes(std::string_view data, int level) {
    if (data.size() > UINT_MAX) throw std::runtime_error("gzipBytes: input too large for one call");
    DeflateStream stream;
    z_stream& zs = stream.zs;
    // windowBits 15 + 16 asks zlib for the gzip wrapper instead of the zlib one.
    if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzipBytes: deflateInit2 failed");
    zs.next_in = reinterpret_cast<const Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());

    std::string out;
    char buffer[64 * 1024];
    int rc = Z_OK;
    // With Z_FINISH, deflate returns Z_OK while output is still pending, so each pass drains up to
    // 64 KiB until Z_STREAM_END.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = deflate(&zs, Z_FINISH);
        out.append(buffer, sizeof buffer - zs.avail_out);
    }
    if (rc != Z_STREAM_END) throw std::runtime_error("gzipBytes: deflate failed");
    return out;
}

}  // namespace runegate::testing
