/*
 * Finds which wanted chunks an existing file holds by cutting it and hashing each piece, then
 * serves a new file as one stream of chunks in index order. The map that the cut yields decides,
 * chunk by chunk, whether the assembler seeks in the local file or turns to staging. The chunk
 * list, the map and the open file must outlive the assembler, which holds only references and a
 * pointer.
 */
#include "core/engine/fetch/local_chunks.h"

#include <algorithm>

#include "core/platform/sha256.h"

namespace runegate {

LocalChunks localChunks(const std::string& path, const ChunkParams& p, const std::vector<PackChunk>& wanted) {
    constexpr std::int64_t notFound = -1;
    LocalChunks found;
    auto file = File::openRegular(path);
    if (!file) return found;
    // Each wanted hash goes in beforehand with offset -1, so the cut only looks up and the map
    // can't grow with the local file.
    for (const PackChunk& c : wanted) found.try_emplace(c.hash, LocalChunk{notFound, 0});
    std::int64_t offset = 0;
    auto cut = forEachChunk(*file, p, [&](std::span<const char> chunk) -> Status {
        Sha256 sha;
        sha.update(chunk);
        auto at = found.find(sha.hex());
        // The first place found is kept; a repeat of the chunk further on changes nothing.
        if (at != found.end() && at->second.offset == notFound)
            at->second = LocalChunk{offset, static_cast<std::uint32_t>(chunk.size())};
        offset += static_cast<std::int64_t>(chunk.size());
        return {};
    });
    // A cut that fails midway drops the chunks already found too, as if there were no local copy.
    if (!cut) found.clear();
    std::erase_if(found, [](const auto& item) { return item.second.offset == notFound; });
    return found;
}

Result<std::size_t> ChunkAssembler::read(std::span<char> buffer) {
    // A loop, since an empty chunk would otherwise return 0, which reads as the end of the file.
    while (pos_ == current_.size()) {
        if (next_ == chunks_.size()) return std::size_t{0};
        auto loaded = load(chunks_[next_++]);
        if (!loaded) return fail(loaded.error());
        current_ = std::move(*loaded);
        pos_ = 0;
    }
    std::size_t n = std::min(buffer.size(), current_.size() - pos_);
    std::copy_n(current_.data() + pos_, n, buffer.data());
    pos_ += n;
    return n;
}

Result<std::string> ChunkAssembler::load(const PackChunk& chunk) {
    auto found = local_.find(chunk.hash);
    if (found == local_.end()) return staging_.take(chunk);
    if (auto ok = localFile_->seek(found->second.offset); !ok) return fail(ok.error());
    std::string out(found->second.length, '\0');
    std::size_t got = 0;
    while (got < out.size()) {
        auto n = localFile_->read(std::span(out).subspan(got));
        if (!n) return fail(n.error());
        if (*n == 0) return fail("the local copy changed while it was read");
        got += *n;
    }
    return out;
}

}  // namespace runegate
