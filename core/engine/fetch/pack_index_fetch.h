#pragma once
// A big file's pack index from the update folder, decoded against the entry: for a patch and
// for a fresh file fetched in pieces alike.

#include <vector>

#include "core/engine/fetch/fetch_tools.h"

namespace runegate {

// The index of entry's pack (tools.packed(entry)); a failed request or a damaged index fails.
Result<std::vector<PackChunk>> fetchPackIndex(const FetchTools& tools, const Context& ctx, const FileEntry& entry);

}  // namespace runegate
