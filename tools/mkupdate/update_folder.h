#pragma once
// Builds a whole update folder from a game folder.

#include <cstdint>
#include <functional>
#include <string>

#include "core/platform/error.h"
#include "tools/mkupdate/bundles.h"
#include "tools/mkupdate/pack_store.h"
#include "tools/mkupdate/game_files.h"
#include "tools/mkupdate/options.h"

namespace runegate::mkupdate {

struct Summary {
    std::size_t files = 0;
    std::int64_t bytes = 0;    // game files, uncompressed
    std::int64_t gzBytes = 0;  // their gzip copies
    bool hasStore = false;
    PackCounts packs;
    PruneCounts pruned;
    BundleCounts bundles;
    std::size_t bundleCount = 0;    // bundles the manifest names
    std::size_t prunedBundles = 0;
};

// Writes the gzip copies, the pack indexes and the bundles first and manifest.json last (through a temporary beside it), so a
// manifest only ever names copies that are complete. warn hears of each file left out.
Result<Summary> buildUpdateFolder(const Options& options, const WarnFn& warn);

}  // namespace runegate::mkupdate
