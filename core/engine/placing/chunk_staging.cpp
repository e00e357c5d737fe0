#include "core/engine/placing/chunk_staging.h"

#include <algorithm>
#include <filesystem>

#include "core/engine/placing/side_files.h"
#include "core/platform/fs.h"
#include "core/platform/read_all.h"
#include "core/platform/sha256.h"

namespace runegate {

namespace {

std::filesystem::path fsPathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The names of the entries of folder; none when it can't be read.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(fsPathOf(folder), ec), end; !ec && it != end; it.increment(ec)) {
        auto name = it->path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    return names;
}

// The bytes of the chunks staged for every file version.
std::int64_t bytesIn(const std::string& staging) {
    std::int64_t held = 0;
    for (const std::string& version : namesIn(staging)) {
        const std::string folder = joinPath(staging, version);
        for (const std::string& name : namesIn(folder)) {
            if (name == stagedOutputName) continue;
            if (auto info = statPath(joinPath(folder, name))) held += info->size;
        }
    }
    return held;
}

}  // namespace

bool StagingRoom::take(const std::string& stagingFolder, std::int64_t size) {
    std::lock_guard lock(mu_);
    if (held_ < 0) held_ = bytesIn(stagingFolder);
    if (held_ + size > bound_) return false;
    held_ += size;
    return true;
}

void StagingRoom::give(std::int64_t size) {
    std::lock_guard lock(mu_);
    if (held_ < 0) return;  // not counted yet: the count from the disk will see what is there
    held_ = std::max<std::int64_t>(held_ - size, 0);
}

void StagingRoom::reset() {
    std::lock_guard lock(mu_);
    held_ = -1;
}

ChunkStaging::ChunkStaging(const std::string& root, const std::string& fileHash, StagingRoom& room)
    : root_(joinPath(root, stagingFolderName)), folder_(joinPath(root_, fileHash)), room_(room) {
    // One listing instead of a failing look for every chunk of a file that has none staged.
    for (std::string& name : namesIn(folder_)) found_.insert(std::move(name));
}

std::string ChunkStaging::pathOf(const PackChunk& chunk) const { return joinPath(folder_, chunk.hash); }

bool ChunkStaging::has(const PackChunk& chunk) const {
    if (!found_.contains(chunk.hash) && !claimed_.contains(chunk.hash)) return false;
    auto info = statPath(pathOf(chunk));
    return info && info->size == chunk.length;
}

Result<std::string> ChunkStaging::take(const PackChunk& chunk) const {
    auto bytes = readFileAll(pathOf(chunk), chunk.length, Error("a staged chunk longer than the chunk"));
    if (!bytes) return fail(bytes.error());
    Sha256 sha;
    sha.update(*bytes);
    if (bytes->size() != chunk.length || sha.hex() != chunk.hash) {
        (void)removeFile(pathOf(chunk));
        return fail("a staged chunk does not match its hash");
    }
    return bytes;
}

bool ChunkStaging::keep(const PackChunk& chunk, std::string_view bytes) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (claimed_.contains(chunk.hash)) return true;
    if (!room_.take(root_, size)) return false;
    // Written under a temporary name and renamed, so a staged chunk is always whole.
    if ((!folderMade_ && !makeDirs(folder_)) || !writeFileAtomically(pathOf(chunk), bytes)) {
        room_.give(size);
        return false;
    }
    folderMade_ = true;
    claimed_.insert(chunk.hash);
    kept_ += size;
    return true;
}

void ChunkStaging::clear() {
    (void)removeTree(folder_);
    room_.give(kept_);
    kept_ = 0;
}

void pruneStaging(const std::string& root, const std::set<std::string>& keep) {
    const std::string staging = joinPath(root, stagingFolderName);
    // The launcher makes no links: one here is removed itself, never listed through.
    const bool linked = isLink(staging);
    if (!linked) {
        for (const std::string& version : namesIn(staging)) {
            const std::string folder = joinPath(staging, version);
            if (!keep.contains(version) || isLink(folder)) (void)removeTree(folder);
        }
    }
    if (keep.empty() || linked || namesIn(staging).empty()) (void)removeTree(staging);
}

}  // namespace runegate
