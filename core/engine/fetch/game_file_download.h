#pragma once
// One attempt at one game file: by the runs of its pack that the local copy lacks when they
// save enough (pack_patch.h), otherwise by its whole gzip copy (whole_copy.h), verified
// through a temporary file beside the target and renamed into place.

#include <string>

#include "core/engine/fetch/fetch_tools.h"
#include "core/hashing/hash_file.h"

namespace runegate {

// onBytes hears of the compressed bytes as they arrive; onPlan (may be empty), before the
// first byte, of the amount this attempt will transfer, and again (counting from nothing)
// should it go back to the whole gzip copy. Several downloads of different files may run at once.
Status downloadGameFile(const FetchTools& tools, const Context& ctx, const std::string& rel, const FileEntry& entry,
                        const ByteCountFn& onBytes, const ByteCountFn& onPlan = {});

}  // namespace runegate
