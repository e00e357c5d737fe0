#pragma once
// Paths the way Windows reads them: joining, the folder part, the running executable's.

#include <string>
#include <string_view>

namespace runegate {

// dir and rel joined with "\" and cleaned: "/" becomes "\", repeated separators collapse,
// "." elements go and ".." removes the element before it. A drive ("C:") or a share
// ("\\server\share") at the front is kept as it is.
std::string joinWindowsPath(std::string_view dir, std::string_view rel);

// path without its last element; "." when there is no folder part.
std::string folderOf(const std::string& path);

// The running executable's full path as the system reports it, or empty.
std::string executablePath();

// path as one text for every spelling of the same file: full, with long names in place of
// short ones (where the file exists) and in capitals, as the file system compares names.
std::string comparablePath(const std::string& path);

}  // namespace runegate
