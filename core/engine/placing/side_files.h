#pragma once
// The files that the launcher itself keeps in the game folder, and the temporary names it
// writes downloads under. No manifest entry may name one of them: it would be fetched on
// every run, turn the cache into a folder, or be destroyed by another file's download.

#include <string>
#include <string_view>

namespace runegate {

// The suffix of a download's temporary file, beside its target.
inline constexpr std::string_view tempSuffix = ".rgt-tmp";

// Whether the canonical relative path rel names one of the launcher's own files (its
// executable and the leftovers of a self-update, the launcher build it refused, its INI,
// cache, lock, trust and log files, the chunk staging folder Runegate.chunks, the next
// version's staging folder Runegate.next, and anything under a folder of any of those names) or
// a download's temporary file. ignoreCase: compare
// as a file system that ignores letter case does.
bool isLauncherFile(std::string_view rel, bool ignoreCase);

// The temporary file for a download of the file at target: target + ".rgt-tmp", or, when
// that name would not fit the file system (more than 255 bytes in the last segment), a
// shorter name in the same folder made from a hash of the target's name.
std::string tempPathFor(const std::string& target);

}  // namespace runegate
