/*
 * Packs a chunk as a tag byte and a body, and unpacks it again. decodeChunk tests the stored size,
 * the tag, the unpacked length and finally the hash, and gives out bytes only after all four.
 * encodeChunk decides between the two forms by trying zlib first.
 */
#include "core/store/chunk_verify.h"

#include <zlib.h>

#include "core/platform/sha256.h"

namespace runegate {

namespace {

constexpr char zlibTag = 'Z';
constexpr char rawTag = 'R';

// Inflates a whole zlib stream that must give exactly length bytes.
Result<std::string> inflateExactly(std::string_view in, std::size_t length) {
    std::string out(length + 1, '\0');  // one spare byte shows a longer stream
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return fail("zlib: out of memory");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    // All three parts are needed: the stream has ended, nothing trails it, and the output has the
    // right length. For a length of 100, a stream of 101 bytes fills the spare byte and fails on
    // total_out.
    const bool exact = rc == Z_STREAM_END && z.avail_in == 0 && z.total_out == length;
    // Comes before the return on failure, so zlib's state is freed either way.
    inflateEnd(&z);
    if (!exact) return fail("chunk does not inflate to its length");
    out.resize(length);
    return out;
}

}  // namespace

std::string encodeChunk(std::span<const char> data, int level) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    // Filling with the tag sets the first byte; compress2 writes behind it.
    std::string out(1 + size, zlibTag);
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data() + 1), &size,
                             reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), level);
    // size now holds the compressed length. A tie goes to the raw form, as does a zlib error, so
    // this function never fails on that account.
    if (rc == Z_OK && size < data.size()) {
        out.resize(1 + size);
        return out;
    }
    out.assign(1, rawTag);
    out.append(data.data(), data.size());
    return out;
}

Result<std::string> decodeChunk(std::string_view stored, const ChunkRef& ref) {
    if (stored.size() != ref.stored) return fail("chunk " + ref.hash + ": stored size differs from the index");
    std::string bytes;
    if (stored.starts_with(rawTag)) {
        bytes.assign(stored.substr(1));
        if (bytes.size() != ref.length) return fail("chunk " + ref.hash + ": length differs from the index");
    } else if (stored.starts_with(zlibTag)) {
        auto inflated = inflateExactly(stored.substr(1), ref.length);
        if (!inflated) return fail("chunk " + ref.hash + ": " + inflated.error().text());
        bytes = std::move(*inflated);
    } else {
        return fail("chunk " + ref.hash + ": unknown stored form");
    }
    // The hash is of the unpacked bytes, whichever form they were stored in.
    Sha256 sha;
    sha.update(bytes);
    if (sha.hex() != ref.hash) return fail("chunk " + ref.hash + ": content does not match its hash");
    return bytes;
}

}  // namespace runegate
