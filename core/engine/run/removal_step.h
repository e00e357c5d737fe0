#pragma once
// The step after a run has put every file in place: the files that left the game (the
// manifest's "removed") go from the game folder where removalRules allow it. Every removal is
// in the log, and so is every listed file that is kept; a removal that fails (a file in use)
// is logged and counted, and the run goes on.

#include <string>

#include "core/documents/manifest.h"
#include "core/engine/placing/local_cache.h"
#include "core/engine/transport/transport.h"

namespace runegate {

struct RemovalCounts {
    int removed = 0;
    int failed = 0;  // files that were to go and could not be removed
};

// Removes from the game folder root the listed files that may go, drops them from cache, and
// removes the folders that leaves empty, up to root and never root itself. Nothing is opened
// or removed through a link.
RemovalCounts removeDropped(const std::string& root, const Manifest& manifest, LocalCache& cache,
                            const Transport& transport);

}  // namespace runegate
