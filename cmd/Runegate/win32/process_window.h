#pragma once
// Whether a program shows a window: what says that a launcher built before the sign of life
// (sign_of_life.h) works, since such a build never sets the event.

#include <cstdint>

namespace runegate {

// True when the process with that id has a visible top-level window of its own that is not
// a message box.
bool showsWindow(std::uint32_t processId);

}  // namespace runegate
