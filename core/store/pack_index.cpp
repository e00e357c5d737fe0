/*
 * Writes and reads the list that ties a file's chunks to the members of its gzip copy. An entry
 * holds a chunk's hash and length and where its member lies. decodePackIndex accepts a list only
 * if the chunk lengths add up to the file and the members cover the gzip copy from its first byte
 * to its last, with no gap or overlap. Neither the hashes nor the members themselves are checked
 * against data here.
 */
#include "core/store/pack_index.h"

#include <algorithm>

#include "core/platform/sha256.h"

namespace runegate {

namespace {

constexpr std::string_view magic = "RGTPCK1\n";
// Magic, file size, gzip copy size and count, 28 bytes; an entry is hash, length, offset and
// member length, 48 bytes.
constexpr std::size_t headerSize = 8 + 8 + 8 + 4;
constexpr std::size_t entrySize = 32 + 4 + 8 + 4;

void putLE(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

std::uint64_t getLE(std::string_view in, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    // Starts at the highest byte, which is stored last. The cast keeps a byte of 0x80 or more from
    // being sign-extended over the others.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
    return v;
}

// Checks nothing: anything but a lower-case hex digit gives a meaningless value, so hashes must be
// well formed before they get here.
int hexValue(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

Result<std::vector<PackChunk>> broken(const char* why) { return fail(std::string("bad pack index: ") + why); }

}  // namespace

std::string packIndexPath(std::string_view fileHash) { return shardedPath("packs", fileHash); }

std::string encodePackIndex(std::int64_t fileSize, std::int64_t gzSize, const std::vector<PackChunk>& chunks) {
    std::string out(magic);
    putLE(out, static_cast<std::uint64_t>(fileSize), 8);
    putLE(out, static_cast<std::uint64_t>(gzSize), 8);
    putLE(out, chunks.size(), 4);
    for (const PackChunk& c : chunks) {
        for (std::size_t i = 0; i + 1 < c.hash.size(); i += 2)
            out += static_cast<char>(hexValue(c.hash[i]) * 16 + hexValue(c.hash[i + 1]));
        putLE(out, c.length, 4);
        putLE(out, static_cast<std::uint64_t>(c.offset), 8);
        putLE(out, c.member, 4);
    }
    return out;
}

std::int64_t packIndexBound(std::int64_t fileSize, const ChunkParams& p) {
    // The extra one is for a last chunk shorter than p.min. With a min of 16384, a file of 40000
    // bytes has at most 2 + 1 = 3 chunks, which bounds the index at 28 + 3 * 48 = 172 bytes.
    const std::int64_t cut = std::max<std::int64_t>(fileSize, 0) / static_cast<std::int64_t>(p.min) + 1;
    const std::int64_t chunks = std::min(cut, static_cast<std::int64_t>(mostPackChunks));
    return static_cast<std::int64_t>(headerSize) + chunks * static_cast<std::int64_t>(entrySize);
}

// A length of 40000 gives 40000 + 3 * 5 + 64 = 40079. The sum is in 32 bits, so length must be
// limited first; decodePackIndex tests it against p.max before calling.
std::uint32_t memberBound(std::uint32_t length) {
    // 18 bytes of header and trailer, 5 per stored deflate block of 16 KiB or more, and room.
    return length + (length / 16384 + 1) * 5 + 64;
}

Result<std::vector<PackChunk>> decodePackIndex(std::string_view bytes, std::int64_t fileSize, std::int64_t gzSize,
                                               const ChunkParams& p) {
    if (bytes.size() < headerSize || !bytes.starts_with(magic)) return broken("no index header");
    if (getLE(bytes, 8, 8) != static_cast<std::uint64_t>(fileSize)) return broken("another file size");
    if (getLE(bytes, 16, 8) != static_cast<std::uint64_t>(gzSize)) return broken("another gzip copy size");
    const std::uint64_t count = getLE(bytes, 24, 4);
    // Must come before reserve and the loop: it proves that the bytes hold as many entries as the
    // count claims.
    if ((bytes.size() - headerSize) % entrySize != 0 || (bytes.size() - headerSize) / entrySize != count)
        return broken("length does not match the chunk count");
    if (static_cast<std::int64_t>(bytes.size()) > packIndexBound(fileSize, p)) return broken("too many chunks");

    std::vector<PackChunk> chunks;
    chunks.reserve(count);
    // Both sums are 64 bits wide; fewer than 2^32 entries of fields below 2^32 can't overflow
    // them.
    std::uint64_t total = 0;
    std::uint64_t end = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = headerSize + i * entrySize;
        PackChunk c;
        c.hash = hexDigest(std::span(reinterpret_cast<const unsigned char*>(bytes.data() + at), 32));
        c.length = static_cast<std::uint32_t>(getLE(bytes, at + 32, 4));
        // Stays unsigned until it has been found equal to end, so a huge stored value is refused
        // and never becomes a negative offset.
        const std::uint64_t offset = getLE(bytes, at + 36, 8);
        c.member = static_cast<std::uint32_t>(getLE(bytes, at + 44, 4));
        const bool last = i + 1 == count;
        if (c.length == 0 || c.length > p.max || (!last && c.length < p.min)) return broken("chunk length out of range");
        if (c.member == 0 || c.member > memberBound(c.length)) return broken("member length out of range");
        // Members of 500 and 300 bytes must have the offsets 0 and 500, and gzSize must then be
        // 800.
        if (offset != end) return broken("members do not follow one another");
        c.offset = static_cast<std::int64_t>(offset);
        total += c.length;
        end += c.member;
        chunks.push_back(std::move(c));
    }
    // The loop can't notice missing entries at the tail; only these two totals show that the list
    // reaches the end of both the file and its gzip copy.
    if (total != static_cast<std::uint64_t>(fileSize)) return broken("chunks do not add up to the file");
    if (end != static_cast<std::uint64_t>(gzSize)) return broken("members do not add up to the gzip copy");
    return chunks;
}

}  // namespace runegate
