/*
 * Writes a file's chunk list as a header and fixed-size entries, and reads it back with the sizes
 * and lengths checked. decodeIndex goes from the header to the total length to the single entries,
 * and returns the list only when all of them hold. The hashes are merely carried: matching them to
 * data is decodeChunk's work.
 */
#include "core/store/chunk_index.h"

#include <algorithm>
#include <array>

#include "core/platform/sha256.h"

namespace runegate {

namespace {

constexpr std::string_view magic = "RGTIDX1\n";
// Magic, file size and chunk count, 20 bytes; an entry is hash, length and stored size, 40 bytes.
constexpr std::size_t headerSize = 8 + 8 + 4;
constexpr std::size_t entrySize = 32 + 4 + 4;

void putLE(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

std::uint64_t getLE(std::string_view in, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    // Starts at the highest byte: 34 12 gives 0x12, then 0x1234. The cast matters where char is
    // signed, since a byte such as 0xff would otherwise set all the upper bits.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
    return v;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

Result<std::vector<ChunkRef>> broken(const char* why) { return fail(std::string("bad chunk index: ") + why); }

}  // namespace

std::string chunkPath(std::string_view hash) { return shardedPath("chunks", hash); }
std::string indexPath(std::string_view fileHash) { return shardedPath("indexes", fileHash); }

std::string encodeIndex(std::int64_t fileSize, const std::vector<ChunkRef>& chunks) {
    std::string out(magic);
    putLE(out, static_cast<std::uint64_t>(fileSize), 8);
    putLE(out, chunks.size(), 4);
    for (const ChunkRef& c : chunks) {
        // Two digits make a byte: "a3" gives 10 * 16 + 3 = 163. The hash must be 64 lower-case hex
        // digits; any other length shifts the fields after it.
        for (std::size_t i = 0; i + 1 < c.hash.size(); i += 2)
            out += static_cast<char>(hexValue(c.hash[i]) * 16 + hexValue(c.hash[i + 1]));
        putLE(out, c.length, 4);
        putLE(out, c.stored, 4);
    }
    return out;
}

std::int64_t indexBound(std::int64_t fileSize, const ChunkParams& p) {
    // All chunks but the last have at least p.min bytes. With a min of 16384, a file of 100000
    // bytes has at most 6 + 1 = 7 chunks, so the bound is 20 + 7 * 40 = 300 bytes.
    const std::int64_t cut = std::max<std::int64_t>(fileSize, 0) / static_cast<std::int64_t>(p.min) + 1;
    const std::int64_t chunks = std::min(cut, static_cast<std::int64_t>(mostIndexChunks));
    return static_cast<std::int64_t>(headerSize) + chunks * static_cast<std::int64_t>(entrySize);
}

Result<std::vector<ChunkRef>> decodeIndex(std::string_view bytes, std::int64_t fileSize, const ChunkParams& p) {
    if (bytes.size() < headerSize || !bytes.starts_with(magic)) return broken("no index header");
    if (getLE(bytes, 8, 8) != static_cast<std::uint64_t>(fileSize)) return broken("another file size");
    const std::uint64_t count = getLE(bytes, 16, 4);
    // The count comes from the input, so it is held against the real length before reserve and the
    // loop rely on it.
    if ((bytes.size() - headerSize) % entrySize != 0 || (bytes.size() - headerSize) / entrySize != count)
        return broken("length does not match the chunk count");
    if (static_cast<std::int64_t>(bytes.size()) > indexBound(fileSize, p)) return broken("too many chunks");

    std::vector<ChunkRef> chunks;
    chunks.reserve(count);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = headerSize + i * entrySize;
        ChunkRef c;
        c.hash = hexDigest(std::span(reinterpret_cast<const unsigned char*>(bytes.data() + at), 32));
        c.length = static_cast<std::uint32_t>(getLE(bytes, at + 32, 4));
        c.stored = static_cast<std::uint32_t>(getLE(bytes, at + 36, 4));
        const bool last = i + 1 == count;
        if (c.length == 0 || c.length > p.max || (!last && c.length < p.min)) return broken("chunk length out of range");
        // Widened to 64 bits so that adding 1 can't wrap.
        if (c.stored == 0 || c.stored > std::uint64_t{c.length} + 1) return broken("stored size out of range");
        total += c.length;
        chunks.push_back(std::move(c));
    }
    if (total != static_cast<std::uint64_t>(fileSize)) return broken("chunks do not add up to the file");
    return chunks;
}

}  // namespace runegate
