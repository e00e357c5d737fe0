#pragma once
// Builds a whole update folder from a game folder.

#include <cstdint>
#include <functional>
#include <string>

#include "core/platform/error.h"
#include "tools/mkupdate/bundles.h"
#include "tools/mkupdate/folder_channel.h"
#include "tools/mkupdate/game_files.h"
#include "tools/mkupdate/options.h"
#include "tools/mkupdate/pack_store.h"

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
    std::size_t prunedCopies = 0;      // copies under copies/
    std::string linkFailure;        // why copies/ could not be links of files/, empty when it could
    std::int64_t copiedBytes = 0;   // what copies/ holds twice then
    ChannelChoice channel;          // the manifest's, and the one it replaced
    std::size_t removed = 0;        // paths listed as removed
    std::size_t prunedOldCopies = 0;   // gzip copies under files/
};

// Reads and checks everything the options name first (keys, launcher, news, the folder's
// channel, the game's files and --exe), so that a refused build writes nothing. Then writes
// the gzip copies, the pack indexes and the bundles, and the documents last, each file through
// a temporary beside it and one rename: a manifest only ever names copies that are complete,
// and a rebuild replaces what is there. warn hears of each file left out.
Result<Summary> buildUpdateFolder(const Options& options, const WarnFn& warn);

}  // namespace runegate::mkupdate
