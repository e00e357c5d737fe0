#pragma once
// Showing the user a window that another process owns. Portable types only, so that app/
// calls it without reaching a Windows header.

#include <cstdint>

namespace runegate {

// The top-level window of this class that belongs to processId, restored when minimised and
// brought to the foreground. False when that process has no such window.
bool bringForward(const wchar_t* className, std::uint32_t processId);

}  // namespace runegate
