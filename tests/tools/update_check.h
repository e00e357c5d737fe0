#pragma once
// Reading back what mkupdate wrote and what a sync left in a game folder.

#include <string>
#include <string_view>
#include <vector>

#include "core/documents/manifest.h"

namespace runegate::testing {

// manifest.json of an update folder, decoded as the launcher decodes it.
Result<Manifest> readManifest(const std::string& updateFolder);

// The content of a gzip file, inflated by the engine's own decoder; throws when it isn't one.
std::string gunzipFile(const std::string& path);

// Whether the file at path has exactly the entry's size and hash.
bool hasContent(const std::string& path, const FileEntry& entry);

// Whether a request's path (from the update folder's root) asks for a game file's copy: the old
// layout's files/<path>.gz or a copy in copies/.
bool asksForGameCopy(std::string_view path);

// Relative "/" paths of the regular files under folder, sorted.
std::vector<std::string> filesUnder(const std::string& folder);

}  // namespace runegate::testing
