#include "tools/mkupdate/pack_file.h"

#include <vector>

#include "core/platform/fs.h"
#include "core/platform/sha256.h"
#include "tools/mkupdate/gzip_writer.h"
#include "tools/mkupdate/utf8_paths.h"

namespace runegate::mkupdate {

namespace {

constexpr std::size_t readSize = 256 * 1024;

Result<Packed> copyCompressed(File& in, GzipWriter& gz) {
    Sha256 sha;
    Packed packed;
    std::vector<char> buffer(readSize);
    for (;;) {
        auto n = in.read(buffer);
        if (!n) return fail(n.error());
        if (*n == 0) break;
        std::span<const char> chunk(buffer.data(), *n);
        sha.update(chunk);
        if (auto ok = gz.write(chunk); !ok) return fail(ok.error());
        packed.size += static_cast<std::int64_t>(*n);
    }
    if (auto ok = gz.finish(); !ok) return fail(ok.error());
    packed.hash = sha.hex();
    return packed;
}

// Each chunk as the chunker cuts it becomes a member of its own. The chunk list stops at
// what an index holds: a file cut into more gets no index, and the list would only grow.
Result<Packed> copyPacked(File& in, GzipWriter& gz, const ChunkParams& params) {
    Sha256 sha;
    Packed packed{.pack = true};
    bool listing = true;
    auto cut = forEachChunk(in, params, [&](std::span<const char> chunk) -> Status {
        sha.update(chunk);
        Sha256 chunkSha;
        chunkSha.update(chunk);
        const std::int64_t offset = gz.written();
        if (auto ok = gz.write(chunk); !ok) return ok;
        if (auto ok = gz.finish(); !ok) return ok;
        packed.size += static_cast<std::int64_t>(chunk.size());
        listing = listing && packed.chunks.size() < mostPackChunks;
        if (!listing) {
            packed.chunks = {};
            return {};
        }
        packed.chunks.push_back(PackChunk{chunkSha.hex(), static_cast<std::uint32_t>(chunk.size()), offset,
                                          static_cast<std::uint32_t>(gz.written() - offset)});
        return {};
    });
    if (!cut) return fail(cut.error());
    // A file that shrank to nothing since it was measured still gets a gzip member.
    if (packed.size == 0) {
        if (auto ok = gz.finish(); !ok) return fail(ok.error());
    }
    packed.hash = sha.hex();
    return packed;
}

// The most bytes of a gzip copy of size bytes that launchers in players' hands take (they
// bound the compressed side of a download so). A pack of incompressible bytes pays about 20
// bytes a member and passes it from about 1.9 GiB on; such a file is written as one member
// instead, without an index, so those launchers can still fetch it.
constexpr std::int64_t boundOfLaunchersOut(std::int64_t size) { return size + (size / 65535 + 1) * 5 + (1 << 20); }

Result<Packed> copyInto(File& in, File& out, int level, const ChunkParams* params) {
    GzipWriter gz(out, level);
    auto packed = params ? copyPacked(in, gz, *params) : copyCompressed(in, gz);
    if (!packed) return packed;
    if (auto ok = out.close(); !ok) return fail(ok.error());
    packed->gzSize = gz.written();
    packed->copyHash = gz.writtenHash();
    return packed;
}

// Through a temporary beside gzPath and one rename: a copy there, as a rebuild finds it or a
// server hands it out, is always a whole one.
Result<Packed> writeCopy(File& in, const std::string& gzPath, int level, const ChunkParams* params) {
    const std::string temp = gzPath + ".tmp";
    (void)removeFile(temp);  // a leftover of an interrupted build
    auto out = File::createNew(temp, 0644);
    if (!out) return fail(out.error());
    auto packed = copyInto(in, *out, level, params);
    if (packed) {
        if (auto ok = replaceFile(temp, gzPath); !ok) packed = fail(ok.error());
    }
    if (!packed) (void)removeFile(temp);
    return packed;
}

}  // namespace

Result<Packed> packFile(const std::string& source, const std::string& gzPath, int level,
                        const StoreDescription* store) {
    auto info = statPath(source);
    if (!info) return fail(info.error());
    const ChunkParams* params = store && info->size >= store->threshold ? &store->params : nullptr;
    auto in = File::openRead(source);
    if (!in) return fail(in.error());
    if (auto ok = makeDirs(parentFolder(gzPath)); !ok) return fail(ok.error());
    auto packed = writeCopy(*in, gzPath, level, params);
    if (packed && packed->pack && packed->gzSize > boundOfLaunchersOut(packed->size)) {
        return packFile(source, gzPath, level, nullptr);
    }
    return packed;
}

}  // namespace runegate::mkupdate
