#pragma once
// Bundles of small files beside an update folder: bundles/<h0h1>/<h>, h the SHA-256 of the
// bundle's bytes, which are the gzip copies (files/<p>.gz) of small files back to back, in
// manifest order. A launcher fetches many small files with one request of a bundle; the
// copies under files/ stay for launchers that know no bundles.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/documents/manifest.h"
#include "core/platform/error.h"

namespace runegate::mkupdate {

// What a bundle holds on average: it closes past half of it, at a place its files choose, and
// at twice it in any case.
constexpr std::int64_t bundleTarget = std::int64_t{4} << 20;
// The same when bundles are the only copies of files up to the store's threshold (no files/):
// a fresh folder of mid-sized files then comes in a request per 8 MiB.
constexpr std::int64_t onlyCopiesBundleTarget = std::int64_t{8} << 20;
// The largest --bundle-threshold: a bundle then stays within a MiB past twice its target.
constexpr std::int64_t mostBundleThreshold = std::int64_t{1} << 20;

struct BundleCounts {
    std::size_t files = 0;    // files in bundles
    std::size_t written = 0;  // bundles written
    std::size_t reused = 0;   // bundles already there with the right bytes
};

// Puts the gzip copy of every file smaller than threshold (bytes) into a bundle, in the order
// of files, and sets its Bundle and BundleOffset; returns the bundles' names, in order. A
// file's gzip copy is read from copies[i] (a path below the update folder). Bundles hold
// about target bytes, and each is written (temporary file, one rename) unless it is there
// with exactly its bytes.
Result<std::vector<std::string>> writeBundles(const std::string& updateFolder, std::vector<FileEntry>& files,
                                              const std::vector<std::string>& copies, std::int64_t threshold,
                                              std::int64_t target, BundleCounts& counts);

// Removes every file under bundles/ that is not one of the named bundles, leftover temporary
// files included; returns how many bundles went. Paths are compared as written below the
// update folder: a linked bundles/ is listed through, a link inside it is never followed.
Result<std::size_t> pruneBundles(const std::string& updateFolder, const std::vector<std::string>& names);

}  // namespace runegate::mkupdate
