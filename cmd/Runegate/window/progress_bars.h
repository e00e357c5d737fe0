#pragma once
// Where the progress bars are drawn: the file's name, the file's and the overall bars with the
// percentage, and the speed and time left under them. Window thread only.

#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/window/canvas.h"

namespace runegate {

// The progress area as state has it: bars while a run shows progress, a full bar once PLAY
// is usable, nothing otherwise.
void progressArea(Canvas& canvas, const UiState& state);

// A progress bar: dark track, bronze frame, gold fill of fraction (0..1) of the inside.
void bar(Canvas& canvas, int left, int top, int right, int bottom, double fraction);

}  // namespace runegate
