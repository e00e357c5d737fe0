#pragma once
// Composition of the whole screen from the window's UiState into its canvas, and its parts.
// Window thread only.

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/window/canvas.h"

namespace runegate {

// DrawText flags of the screen's text.
inline constexpr unsigned alignTopLeft = DT_SINGLELINE;
inline constexpr unsigned alignLeft = DT_SINGLELINE | DT_VCENTER;
inline constexpr unsigned alignCentre = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
inline constexpr unsigned alignRight = DT_SINGLELINE | DT_VCENTER | DT_RIGHT;
inline constexpr unsigned alignLeftCut = alignLeft | DT_END_ELLIPSIS;
inline constexpr unsigned wrapCut = DT_WORDBREAK | DT_END_ELLIPSIS;
// Cuts the middle, keeping the end of a file name.
inline constexpr unsigned alignLeftPathCut = alignLeft | DT_PATH_ELLIPSIS;

// Draws everything, starting from the background picture.
void render(Canvas& canvas, const UiState& state);

// WEBSITE, REGISTER or FULL CHECK, in its disabled, normal, hover or pressed look.
void smallButton(Canvas& canvas, const UiState& state, int index, std::string_view label);

void playButton(Canvas& canvas, const UiState& state);

// A light, the server's name and its reach (1 reachable, 2 not, else not known yet).
void statusRow(Canvas& canvas, const UiState& state, std::string_view name, std::int64_t reach, int y);

}  // namespace runegate
