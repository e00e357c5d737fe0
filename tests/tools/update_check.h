#pragma once
// Reading back what mkupdate wrote and what a sync left in a game folder.

#include <string>
#include <vector>

#include "core/documents/manifest.h"

namespace runegate::testing {

// manifest.json of an update folder, decoded as the launcher decodes it.
Result<Manifest> readManifest(const std::string& updateFolder);

// The content of a gzip file, inflated by the engine's own decoder; throws when it isn't one.
std::string gunzipFile(const std::string& path);

// Makes the gzip copy of every file that the folder's "packs" member reaches (its threshold or
// more) a pack, one member per chunk at zlib level 1, writes its pack index beside, and sets the
// manifest's compressed sizes to match: the layout the engine patches big files from.
void packBigFiles(const std::string& updateFolder);

// Whether the file at path has exactly the entry's size and hash.
bool hasContent(const std::string& path, const FileEntry& entry);

// Relative "/" paths of the regular files under folder, sorted.
std::vector<std::string> filesUnder(const std::string& folder);

}  // namespace runegate::testing
