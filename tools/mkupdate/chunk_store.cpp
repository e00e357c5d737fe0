#include "tools/mkupdate/chunk_store.h"

#include <filesystem>
#include <optional>
#include <unordered_set>

#include "core/platform/fs.h"
#include "core/platform/read_all.h"
#include "core/platform/sha256.h"
#include "core/store/chunk_verify.h"
#include "core/store/chunk_index.h"

namespace runegate::mkupdate {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view tempMark = ".tmp";

std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}


// Every file under root/folder, by its path relative to root ("chunks/ab/<hash>").
std::vector<std::string> filesUnder(const std::string& root, const char* folder) {
    std::vector<std::string> out;
    std::error_code ec;
    const fs::path base = fs::path(root) / folder;
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        // Named as the manifest's side names them, below the very path listed: resolving links
        // would name the objects behind a linked chunks/ or indexes/, and none would match.
        if (it->is_regular_file(ec))
            out.push_back(std::string(folder) + "/" + it->path().lexically_relative(base).generic_string());
    }
    return out;
}

}  // namespace

ChunkStoreWriter::ChunkStoreWriter(std::string updateFolder, StoreDescription description, int level)
    : folder_(std::move(updateFolder)), description_(description), level_(level) {}

StoreCounts ChunkStoreWriter::counts() const {
    std::lock_guard lock(mu_);
    return counts_;
}

Status ChunkStoreWriter::writeAtomically(const std::string& rel, std::span<const char> bytes) {
    const std::string path = joinPath(folder_, rel);
    const std::string temp = path + "." + std::to_string(tempCounter_++) + std::string(tempMark);
    if (auto ok = makeDirs(parentOf(path)); !ok) return ok;
    auto file = File::create(temp, 0644);
    if (!file) return fail(file.error());
    auto written = file->write(bytes);
    if (written) written = file->close();
    if (written) written = replaceFile(temp, path);
    if (!written) (void)removeFile(temp);
    return written;
}

// Two threads that meet the same new chunk at once may both write it: the same bytes give the
// same stored form, and the second rename replaces the first.
Status ChunkStoreWriter::writeChunk(std::span<const char> chunk, const std::string& hash, std::uint32_t& stored) {
    const std::string rel = chunkPath(hash);
    if (auto present = storedChunk(rel, ChunkRef{hash, static_cast<std::uint32_t>(chunk.size()), 0})) {
        stored = *present;
        std::lock_guard lock(mu_);
        ++counts_.chunksReused;
        return {};
    }
    std::string form = encodeChunk(chunk, level_);
    stored = static_cast<std::uint32_t>(form.size());
    if (auto ok = writeAtomically(rel, form); !ok) return ok;
    std::lock_guard lock(mu_);
    ++counts_.chunksNew;
    counts_.bytesNew += static_cast<std::int64_t>(form.size());
    return {};
}

// The size of the stored form at rel when it holds exactly ref's bytes (ref.stored unused):
// a damaged object is no object, and gets written again.
std::optional<std::uint32_t> ChunkStoreWriter::storedChunk(const std::string& rel, ChunkRef ref) const {
    const std::string path = joinPath(folder_, rel);
    auto bytes = readFileAll(path, std::int64_t{ref.length} + 1, Error("too long for the chunk"));
    if (!bytes || bytes->empty()) return std::nullopt;
    ref.stored = static_cast<std::uint32_t>(bytes->size());
    if (!decodeChunk(*bytes, ref)) return std::nullopt;
    return ref.stored;
}

// Whether the index at rel decodes for a file of size bytes and every chunk it names is whole.
bool ChunkStoreWriter::indexedWhole(const std::string& rel, std::int64_t size) const {
    auto bytes = readFileAll(joinPath(folder_, rel), indexBound(size, description_.params), Error("too long"));
    if (!bytes) return false;
    auto refs = decodeIndex(*bytes, size, description_.params);
    if (!refs) return false;
    for (const ChunkRef& ref : *refs) {
        if (storedChunk(chunkPath(ref.hash), ref) != ref.stored) return false;
    }
    return true;
}

Status ChunkStoreWriter::addFile(const std::string& source, const std::string& hash, std::int64_t size) {
    if (size < description_.threshold) return {};
    const std::string index = indexPath(hash);
    if (indexedWhole(index, size)) {
        std::lock_guard lock(mu_);
        ++counts_.files;
        return {};
    }
    auto in = File::openRead(source);
    if (!in) return fail(in.error());
    std::vector<ChunkRef> chunks;
    const Error tooManyChunks("more chunks than an index holds");
    auto cut = forEachChunk(*in, description_.params, [&](std::span<const char> chunk) -> Status {
        if (chunks.size() == mostIndexChunks) return fail(tooManyChunks);
        Sha256 sha;
        sha.update(chunk);
        ChunkRef ref{sha.hex(), static_cast<std::uint32_t>(chunk.size()), 0};
        if (auto ok = writeChunk(chunk, ref.hash, ref.stored); !ok) return ok;
        chunks.push_back(std::move(ref));
        return {};
    });
    // Such a file has no index: players fetch it whole, as engines hold no bigger index.
    if (!cut && cut.error().is(tooManyChunks)) return {};
    if (!cut) return cut;
    if (auto ok = writeAtomically(index, encodeIndex(size, chunks)); !ok) return ok;
    std::lock_guard lock(mu_);
    ++counts_.files;
    return {};
}

Result<PruneCounts> ChunkStoreWriter::prune(const std::vector<FileEntry>& files) const {
    std::unordered_set<std::string> indexes, chunks;
    for (const FileEntry& f : files) {
        if (f.Size < description_.threshold) continue;
        const std::string rel = indexPath(f.Hash);
        if (!statPath(joinPath(folder_, rel))) continue;  // cut into more chunks than an index holds
        auto bytes = readFileAll(joinPath(folder_, rel), indexBound(f.Size, description_.params),
                                 Error(rel + ": too large for an index"));
        if (!bytes) return fail(bytes.error());
        auto refs = decodeIndex(*bytes, f.Size, description_.params);
        if (!refs) return fail(rel + ": " + refs.error().text());
        indexes.insert(rel);
        for (const ChunkRef& c : *refs) chunks.insert(chunkPath(c.hash));
    }
    PruneCounts removed;
    auto sweep = [&](const char* folder, const std::unordered_set<std::string>& keep, std::size_t& count) -> Status {
        for (const std::string& rel : filesUnder(folder_, folder)) {
            if (keep.contains(rel)) continue;
            if (auto ok = removeFile(joinPath(folder_, rel)); !ok) return ok;
            if (!rel.ends_with(tempMark)) ++count;
        }
        return {};
    };
    if (auto ok = sweep("chunks", chunks, removed.chunks); !ok) return fail(ok.error());
    if (auto ok = sweep("indexes", indexes, removed.indexes); !ok) return fail(ok.error());
    return removed;
}

}  // namespace runegate::mkupdate
