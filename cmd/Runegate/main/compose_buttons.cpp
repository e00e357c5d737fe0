/*
 * Draws the labelled buttons from the shared state. The disabled look is settled first through
 * btnEnabled, then pressed goes before hover and hover before the plain look. No lock is taken
 * here, so the caller must already hold uiState.mu.
 */
#include "cmd/Runegate/main/buttons.h"
#include "cmd/Runegate/main/compose.h"
#include "cmd/Runegate/main/compose_theme.h"
#include "cmd/Runegate/main/draw.h"
#include "cmd/Runegate/main/ui_state.h"

namespace runegate {

void smallButton(int index, std::string_view label) {
    const rect& r = buttons[index];
    if (!btnEnabled(index)) {
        fill(r.L, r.T, r.R, r.B, 200, {25, 22, 18});
        frame(r.L, r.T, r.R, r.B, 255, {70, 62, 50});
        text(label, r.L, r.T, r.R, r.B, "btn", alignCentre, {100, 94, 84});
        return;
    }
    // The pointer usually lies over the button being pressed, so testing hover first would hide
    // the pressed look.
    if (uiState.pressed == index) {
        vgrad(r.L, r.T, r.R, r.B, {60, 46, 20}, {90, 68, 28});
    } else if (uiState.hover == index) {
        vgrad(r.L, r.T, r.R, r.B, {110, 84, 34}, {62, 46, 18});
    } else {
        vgrad(r.L, r.T, r.R, r.B, {70, 54, 24}, {36, 28, 12});
    }
    frame(r.L, r.T, r.R, r.B, 255, theme::gold);
    text(label, r.L, r.T, r.R, r.B, "btn", alignCentre, {245, 225, 170});
}

void playButton() {
    const rect& r = buttons[btnPlay];
    if (!btnEnabled(btnPlay)) {
        vgrad(r.L, r.T, r.R, r.B, {70, 64, 54}, {40, 36, 30});
        frame(r.L, r.T, r.R, r.B, 255, {100, 90, 74});
        // WAIT tells the player that a run is still going; a grey PLAY means that no run is going
        // but canPlay is false.
        text(uiState.busy ? "WAIT" : "PLAY", r.L, r.T, r.R, r.B, "play", alignCentre, {130, 122, 108});
        return;
    }
    if (uiState.pressed == btnPlay) {
        vgrad(r.L, r.T, r.R, r.B, {170, 120, 40}, {230, 180, 90});  // lighter at the bottom: pushed in
    } else if (uiState.hover == btnPlay) {
        vgrad(r.L, r.T, r.R, r.B, {255, 226, 140}, {200, 148, 52});
    } else {
        vgrad(r.L, r.T, r.R, r.B, {240, 204, 116}, {170, 120, 36});
    }
    frame(r.L, r.T, r.R, r.B, 255, {255, 240, 190});
    frame(r.L + 1, r.T + 1, r.R - 1, r.B - 1, 255, {120, 84, 20});
    // A light copy 1 right and 2 down under the dark label, as if engraved.
    text("PLAY", r.L + 1, r.T + 2, r.R + 1, r.B + 2, "play", alignCentre, {255, 236, 180});
    // Drawn after the light copy, so that the dark label covers it except for the offset edge.
    text("PLAY", r.L, r.T, r.R, r.B, "play", alignCentre, {40, 26, 6});
}

}  // namespace runegate
