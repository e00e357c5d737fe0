/*
 * Decides from the shared state whether a button reacts: links need an address, a check or a game
 * start needs an idle launcher, and closing and minimising stay possible during a run.
 */
#include "cmd/Runegate/main/buttons.h"

#include "cmd/Runegate/main/launcher_paths.h"
#include "cmd/Runegate/main/ui_state.h"

namespace runegate {

bool btnEnabled(std::int64_t index) {
    switch (index) {
        case -1: return false;
        case btnWebsite: return !uiState.settings.WebsiteURL.empty();
        case btnRegister: return !uiState.settings.RegisterURL.empty();
        case btnFullCheck: return !uiState.busy && !updateURL.empty();
        case btnPlay: return !uiState.busy && uiState.canPlay;
        default: return true;
    }
}

}  // namespace runegate
