#pragma once
// At a release, the files the next version's pre-download staged (Runegate.next/<path>) go
// into place instead of being fetched: each checked again against the released manifest's
// size and hash, renamed into place and noted in the cache.

#include <vector>

#include "core/documents/manifest.h"
#include "core/engine/placing/local_cache.h"
#include "core/engine/placing/placer.h"
#include "core/engine/transport/transport.h"

namespace runegate {

// needed (the checking phase's files to fetch, entries of the manifest) less those taken from
// the staging folder. A staged file that doesn't match its entry is removed and its file
// fetched as ever, and so is one that can't be put in place (its download then says why).
std::vector<const FileEntry*> takeStaged(std::vector<const FileEntry*> needed, Placer& placer, LocalCache& cache,
                                         const Transport& transport);

}  // namespace runegate
