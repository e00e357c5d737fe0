#pragma once
// The paths that left the game, as a build lists them in its manifest ("removed",
// core/documents/manifest.h), so that launchers delete the files they put there. The history
// comes from the update folder itself: the manifest.json of the last build into it, with the
// list it carried. A build into a fresh folder has no history and lists nothing.

#include <string>
#include <vector>

#include "core/documents/manifest.h"
#include "core/platform/error.h"
#include "tools/mkupdate/options.h"

namespace runegate::mkupdate {

// The list for a build of the game files at paths, after a build whose manifest was last:
// every path last named that paths lack (with the versions last named), and every path last
// listed, until it has been listed for builds builds. A path that paths name again, also in other
// letter case (Windows would take it for that file), leaves the list, and so does a path
// equal to or under one of keep (--never-remove). Sorted by path.
std::vector<RemovedFile> removedList(const Manifest& last, const std::vector<std::string>& paths, int builds,
                                     const std::vector<std::string>& keep);

// The list for a build of options of the game files at paths, from the update folder's manifest.json;
// empty when there is none. A manifest that can't be read stops the build: going on would
// drop its history unseen.
Result<std::vector<RemovedFile>> removedSinceLastBuild(const Options& options, const std::vector<std::string>& paths);

}  // namespace runegate::mkupdate
