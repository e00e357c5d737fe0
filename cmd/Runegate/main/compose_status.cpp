/*
 * Draws one row of the server panel: a dot, the name, and a word in the dot's colour for the
 * probe's result.
 */
#include <string>

#include "cmd/Runegate/main/compose.h"
#include "cmd/Runegate/main/compose_theme.h"
#include "cmd/Runegate/main/draw.h"
#include "cmd/Runegate/main/ui_state.h"

namespace runegate {

// name is more than a label: "Login Server" selects the login address for the check below, and any
// other name selects the game server's.
void statusRow(std::string_view name, std::int64_t state, int y) {
    Colour colour = theme::muted;
    std::string_view word = "Checking...";
    if (state == 1) {
        colour = theme::green;
        word = "Online";
    } else if (state == 2) {
        colour = theme::red;
        word = "Offline";
    } else {
        // No result: either not probed yet, or there is nothing to probe.
        const std::string& address =
            name == "Login Server" ? uiState.settings.LoginServer : uiState.settings.GameServer;
        if (state == 0 && address.empty()) word = "-";
    }
    dot(682, y + 9, colour);
    text(name, 696, y, 820, y + 18, "text", alignLeft, theme::light);
    text(word, 820, y, 916, y + 18, "bold", alignRight, colour);
}

}  // namespace runegate
