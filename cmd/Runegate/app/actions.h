#pragma once
// The six buttons of the window: their ids, whether each can be used now, and what each does.
// One rule shared by drawing and input, so that a button reacts exactly when it looks usable.

#include <cstdint>
#include <string>

#include "cmd/Runegate/app/ui_state.h"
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

// Whether button index (or -1 for none) can be used now, with state on the screen.
bool btnEnabled(std::int64_t index, const UiState& state);

// What a click on button index does, with state on the screen. Called on the window thread,
// which applies at once what the action posts (FULL CHECK's busy flag, say), so a second
// click already sees it. Any other index does nothing.
void click(int index, const UiState& state);

// Starts the game executable gameExe ("/"-separated, relative to launcher.exeDir) in its own
// folder without waiting. The error's text is what the player is told.
Status startGame(const std::string& gameExe);

}  // namespace runegate
