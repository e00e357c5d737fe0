#pragma once
// The copies under copies/<c0c1>/<c> beside an update folder, c the SHA-256 of the copy's own
// bytes (a file's gzip copy, the launcher): an address that no other bytes ever have, so that
// a cache in front, keyed with or without the query and kept for any time, serves it right.
// Beside the old layout (files/<path>.gz, Runegate.exe) each copy is a hard link of the file
// there: one file on the disk, which rsync -H and other link-aware uploads send once. Where
// the file system refuses links, it is a copy of its bytes, and the first refusal is kept to
// be told. A copy is always made under a temporary name and renamed into place, never
// written through a name that another file shares.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>

#include "core/platform/error.h"

namespace runegate::mkupdate {

class Copies {
public:
    explicit Copies(std::string updateFolder);

    // copies/<c0c1>/<hash>, relative to the update folder.
    static std::string pathOf(const std::string& hash);

    // Names the file at from (which stays) as the copy of hash: a link, else a copy of it.
    // Safe to call from several threads.
    Status link(const std::string& from, const std::string& hash);
    // Moves the file at from into place as the copy of hash.
    Status move(const std::string& from, const std::string& hash);

    // Why the first link failed, empty when none did; what the copies made instead took.
    std::string linkFailure() const;
    std::int64_t copiedBytes() const { return copiedBytes_; }

private:
    Result<std::string> placeFor(const std::string& hash);
    Status copyBytes(const std::string& from, const std::string& temp);

    std::string folder_;
    std::atomic<std::uint64_t> tempCounter_{0};
    std::atomic<std::int64_t> copiedBytes_{0};
    mutable std::mutex mu_;
    std::string linkFailure_;  // guarded by mu_
};

// Removes every file under copies/ that is not the copy of one of hashes, leftover temporary
// files included; returns how many copies went. Never follows a link inside copies/.
Result<std::size_t> pruneCopies(const std::string& updateFolder, const std::unordered_set<std::string>& hashes);

}  // namespace runegate::mkupdate
