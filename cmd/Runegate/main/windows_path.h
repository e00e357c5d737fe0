#pragma once
// Joining paths the way Windows reads them.

#include <string>
#include <string_view>

namespace runegate {

// dir and rel joined with "\" and cleaned: "/" becomes "\", repeated separators collapse,
// "." elements go and ".." removes the element before it. A drive ("C:") or a share
// ("\\server\share") at the front is kept as it is.
std::string joinWindowsPath(std::string_view dir, std::string_view rel);

}  // namespace runegate
