#pragma once
// Runegate.next in the game folder: the files of the next version that the folder lacks,
// fetched ahead of its release, at their paths as the game folder will hold them
// (Runegate.next/<path>), until a run takes them into place. Never a game file: each is
// checked against the released manifest again when it is taken.

#include <set>
#include <string>
#include <string_view>

namespace runegate {

inline constexpr std::string_view nextFolderName = "Runegate.next";

// Where the file at rel (a canonical relative path) is staged under the game folder root.
std::string stagedFileFor(const std::string& root, const std::string& rel);

// Removes from the staging folder at `folder` every file but those at the paths in keep and
// the run's own files there (its cache, its chunk staging), and the folders left empty; a
// link is removed, never followed.
void pruneNextFolder(const std::string& folder, const std::set<std::string>& keep);

}  // namespace runegate
