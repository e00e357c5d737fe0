#pragma once
// Small files in bundles (bundles/<h0h1>/<h>: their gzip copies back to back, a file's
// member at its entry's "bo", "z" bytes long). The files to fetch that lie in a bundle are
// fetched as runs: members close together in one bundle, read with one single-range GET.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/documents/manifest.h"
#include "core/engine/transport/byte_range.h"

namespace runegate {

// No member lies past this in its bundle (mkupdate's bundles hold a few MiB), so that a host
// that ignores Range sends no more than this before a run's last member ends.
constexpr std::int64_t bundleReadLimit = std::int64_t{64} << 20;

struct BundleMember {
    std::size_t file = 0;  // index into the files to fetch
    std::int64_t offset = 0;
    std::int64_t size = 0;
};

struct BundleRun {
    std::string bundle;  // the bundle's hash
    ByteRange range;     // from the first member's first byte to the last one's last
    std::vector<BundleMember> members;  // by offset, none overlapping another
};

// Whether entry names a place in a bundle that this engine reads: a bundle of the list with a
// name fit for a path, a member of at least one byte at an offset within bundleReadLimit.
bool inUsableBundle(const FileEntry& entry, const std::vector<std::string>& bundles);

// The runs for the files to fetch that may go with others (mayGroup) and lie in usable
// bundles; runs of a single member are left out, since the file's own copy costs one request
// as well.
std::vector<BundleRun> planBundleRuns(const std::vector<const FileEntry*>& files, const std::vector<bool>& mayGroup,
                                      const std::vector<std::string>& bundles);

}  // namespace runegate
