#pragma once
// The theme colours of the screen.

#include "cmd/Runegate/window/draw.h"

namespace runegate::theme {

inline constexpr Colour gold{232, 194, 106};   // title, headings, news dates, usable frames
inline constexpr Colour bronze{120, 92, 38};   // border, panel frames, rules, bar frames
inline constexpr Colour light{240, 236, 226};  // subtitle, news titles, glyphs, status line
inline constexpr Colour muted{170, 162, 146};  // secondary text
inline constexpr Colour red{230, 90, 70};      // errors, "Offline"
inline constexpr Colour green{90, 210, 110};   // "Online"

}  // namespace runegate::theme
