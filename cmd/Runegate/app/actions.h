#pragma once
// The six buttons of the window: their ids, whether each can be used now, and what each does.
// One rule shared by drawing and input, so that a button reacts exactly when it looks usable.

#include <cstdint>
#include <string>

#include "core/platform/error.h"

namespace runegate {

enum ButtonId : int {
    btnClose = 0,
    btnMinimize = 1,
    btnWebsite = 2,
    btnRegister = 3,
    btnFullCheck = 4,
    btnPlay = 5,
    buttonCount = 6,
};

// Whether button index (or -1 for none) can be used now. The caller holds uiState.mu.
bool btnEnabled(std::int64_t index);

// What a click on button index does. Called on the window thread with no lock held; any
// other index does nothing.
void click(int index);

// Starts the game executable gameExe ("/"-separated, relative to launcher.exeDir) in its own
// folder without waiting. The error's text is what the player is told.
Status startGame(const std::string& gameExe);

}  // namespace runegate
