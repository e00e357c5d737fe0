/*
 * Composes one whole frame of the launcher screen from the UiState into the canvas, without
 * changing the state. render copies the background picture over the last frame and then paints in
 * layers, so whatever is drawn later lies on top. The parts read their values straight from the
 * state and take button rectangles from the shared buttons table, by the same index that hover and
 * pressed hold. Nothing is remembered between frames: a change in the state shows only at the next
 * render.
 */
#include "cmd/Runegate/window/compose.h"

#include <algorithm>
#include <string>

#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/window/buttons.h"
#include "cmd/Runegate/window/draw.h"
#include "cmd/Runegate/window/progress_bars.h"
#include "cmd/Runegate/window/status_lines.h"
#include "cmd/Runegate/window/theme.h"
#include "core/platform/utf16.h"
#include "core/version.h"

namespace runegate {

namespace {

// Goes through UTF-16 so that letters beyond ASCII are raised too. CharUpperBuffW works in place
// on a counted buffer, so the length stays the same.
std::string upperCase(const std::string& text) {
    std::wstring wide = u16(text);
    CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return u8(wide);
}

// The two framed panels with their headings and rules.
void panels(Canvas& canvas) {
    frame(canvas, 28, 236, 452, 424, 255, theme::bronze);
    frame(canvas, 660, 236, 932, 424, 255, theme::bronze);
    text(canvas, "LATEST NEWS", 44, 244, 440, 266, "head", alignLeft, theme::gold);
    fill(canvas, 44, 268, 436, 269, 200, theme::bronze);
    text(canvas, "SERVER STATUS", 676, 244, 920, 266, "head", alignLeft, theme::gold);
    fill(canvas, 676, 268, 916, 269, 200, theme::bronze);
}

// With no news, the state's message takes the place of the first item. Otherwise the first three
// items are drawn in the order they are held and the rest are left out.
void newsItems(Canvas& canvas, const UiState& state) {
    const auto& news = state.news;
    if (news.empty()) {
        text(canvas, state.newsMessage, 44, 278, 436, 300, "text", alignTopLeft, theme::muted);
        return;
    }
    const int shown = static_cast<int>(std::min<std::size_t>(news.size(), 3));
    for (int k = 0; k < shown; ++k) {
        // Items sit 50 pixels apart, at y = 276, 326 and 376: an 18-pixel line for date and title,
        // then a 30-pixel box for the wrapped text.
        const int y = 276 + 50 * k;
        text(canvas, news[k].Date, 44, y, 140, y + 18, "small", alignLeft, theme::gold);
        text(canvas, news[k].Title, 120, y, 436, y + 18, "bold", alignLeftCut, theme::light);
        text(canvas, news[k].Text, 44, y + 19, 436, y + 49, "small", wrapCut, theme::muted);
    }
}

// The status line and, while no progress shows there, the line beneath it: the rest of a
// status too long for its line, then what it says of its own.
void statusArea(Canvas& canvas, const UiState& state) {
    const Colour colour = state.statusIsError ? theme::red : theme::light;
    if (state.showProgress) {
        text(canvas, state.status, 30, 450, 710, 472, "bold", alignLeftCut, colour);
        return;
    }
    // The 680 is the width of the status line's rectangle, 710 - 30, and "bold" is its font. Both
    // must change together with the text call below, or the split comes at the wrong place.
    auto fits = [&](std::string_view line) { return textWidth(canvas, line, "bold") <= 680; };
    const StatusLines lines = statusLines(state.status, state.statusDetail, fits);
    // Needs no ellipsis, since statusLines has already cut it to fit; the second line may still be
    // too long, so it gets one.
    text(canvas, lines.first, 30, 450, 710, 472, "bold", alignLeft, colour);
    text(canvas, lines.second, 30, 471, 710, 490, "text", alignLeftCut, colour);
}

// Minimise, then close: a tint behind the glyph under the pointer.
void windowControl(Canvas& canvas, const UiState& state, int index, std::string_view glyph, Colour tint) {
    const rect& r = buttons[index].at;
    if (state.hover == index) fill(canvas, r.L, r.T, r.R, r.B, 220, tint);
    text(canvas, glyph, r.L, r.T, r.R, r.B, "sys", alignCentre, theme::light);
}

}  // namespace

void render(Canvas& canvas, const UiState& state) {
    // The sizes differ when the bitmap could not be made (no pixels) or the background has another
    // length; copying then could run past the canvas.
    if (canvas.pixels().size() == canvas.background.size()) {
        std::ranges::copy(canvas.background, canvas.pixels().begin());
    }
    // Without this GDI would fill a box of its background colour behind each text, hiding the
    // picture.
    SetBkMode(canvas.dc(), TRANSPARENT);
    frame(canvas, 0, 0, canvasWidth, canvasHeight, 255, theme::bronze);

    std::string title = upperCase(state.settings.ServerName);
    if (title.empty()) title = "KESTRANA";
    shadowText(canvas, title, 30, 14, 700, 80, "title", alignTopLeft, theme::gold);
    shadowText(canvas, "I N T E R L U D E", 34, 72, 700, 96, "sub", alignTopLeft, theme::light);

    panels(canvas);
    newsItems(canvas, state);
    statusRow(canvas, state, "Login Server", state.loginStatus, 276);
    statusRow(canvas, state, "Game Server", state.gameStatus, 300);
    smallButton(canvas, state, btnWebsite, "WEBSITE");
    smallButton(canvas, state, btnRegister, "REGISTER");
    smallButton(canvas, state, btnFullCheck, "FULL CHECK");
    windowControl(canvas, state, btnMinimize, "\u2014", {60, 50, 30});
    windowControl(canvas, state, btnClose, "\u2715", {160, 40, 30});

    statusArea(canvas, state);
    progressArea(canvas, state);
    text(canvas, "Runegate v" RUNEGATE_VERSION_TEXT, 30, 530, 400, 548, "small", alignLeft, theme::bronze);
    playButton(canvas, state);
}

// The enabled test comes first, so hover and press don't alter a disabled button's look. Pressed
// is tested before hover because both usually hold while the mouse button is down.
void smallButton(Canvas& canvas, const UiState& state, int index, std::string_view label) {
    const rect& r = buttons[index].at;
    if (!btnEnabled(index, state)) {
        fill(canvas, r.L, r.T, r.R, r.B, 200, {25, 22, 18});
        frame(canvas, r.L, r.T, r.R, r.B, 255, {70, 62, 50});
        text(canvas, label, r.L, r.T, r.R, r.B, "btn", alignCentre, {100, 94, 84});
        return;
    }
    if (state.pressed == index) {
        vgrad(canvas, r.L, r.T, r.R, r.B, {60, 46, 20}, {90, 68, 28});
    } else if (state.hover == index) {
        vgrad(canvas, r.L, r.T, r.R, r.B, {110, 84, 34}, {62, 46, 18});
    } else {
        vgrad(canvas, r.L, r.T, r.R, r.B, {70, 54, 24}, {36, 28, 12});
    }
    frame(canvas, r.L, r.T, r.R, r.B, 255, theme::gold);
    text(canvas, label, r.L, r.T, r.R, r.B, "btn", alignCentre, {245, 225, 170});
}

// Takes its look in the same order as smallButton: disabled, pressed, hover, normal. The label
// "WAIT" appears only while the button is disabled and the state is busy.
void playButton(Canvas& canvas, const UiState& state) {
    const rect& r = buttons[btnPlay].at;
    if (!btnEnabled(btnPlay, state)) {
        vgrad(canvas, r.L, r.T, r.R, r.B, {70, 64, 54}, {40, 36, 30});
        frame(canvas, r.L, r.T, r.R, r.B, 255, {100, 90, 74});
        text(canvas, state.busy ? "WAIT" : "PLAY", r.L, r.T, r.R, r.B, "play", alignCentre, {130, 122, 108});
        return;
    }
    if (state.pressed == btnPlay) {
        vgrad(canvas, r.L, r.T, r.R, r.B, {170, 120, 40}, {230, 180, 90});  // lighter at the bottom: pushed in
    } else if (state.hover == btnPlay) {
        vgrad(canvas, r.L, r.T, r.R, r.B, {255, 226, 140}, {200, 148, 52});
    } else {
        vgrad(canvas, r.L, r.T, r.R, r.B, {240, 204, 116}, {170, 120, 36});
    }
    frame(canvas, r.L, r.T, r.R, r.B, 255, {255, 240, 190});
    // A dark line just inside the light outer one gives the button a double border.
    frame(canvas, r.L + 1, r.T + 1, r.R - 1, r.B - 1, 255, {120, 84, 20});
    // A light copy 1 right and 2 down under the dark label, as if engraved.
    text(canvas, "PLAY", r.L + 1, r.T + 2, r.R + 1, r.B + 2, "play", alignCentre, {255, 236, 180});
    text(canvas, "PLAY", r.L, r.T, r.R, r.B, "play", alignCentre, {40, 26, 6});
}

void statusRow(Canvas& canvas, const UiState& state, std::string_view name, std::int64_t reach, int y) {
    Colour colour = theme::muted;
    std::string_view word = "Checking...";
    // 1 and 2 are final results; every other value keeps "Checking..." unless the test below finds
    // no address.
    if (reach == 1) {
        colour = theme::green;
        word = "Online";
    } else if (reach == 2) {
        colour = theme::red;
        word = "Offline";
    } else {
        // No result: either not probed yet, or there is nothing to probe.
        const std::string& address =
            name == "Login Server" ? state.settings.LoginServer : state.settings.GameServer;
        // The address is picked by comparing name with the literal "Login Server", so a changed
        // label in render must change here too, or the row would look at the game server's
        // address.
        if (reach == 0 && address.empty()) word = "-";
    }
    // y + 9 is the middle of the 18-pixel row: for y = 276 the light is centred on 285.
    dot(canvas, 682, y + 9, colour);
    text(canvas, name, 696, y, 820, y + 18, "text", alignLeft, theme::light);
    text(canvas, word, 820, y, 916, y + 18, "bold", alignRight, colour);
}

}  // namespace runegate
