#include "cmd/Runegate/window/compose.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/window/buttons.h"
#include "cmd/Runegate/window/canvas.h"
#include "cmd/Runegate/window/draw.h"
#include "cmd/Runegate/window/picture.h"
#include "cmd/Runegate/window/theme.h"
#include "core/platform/utf16.h"
#include "core/version.h"

namespace runegate {

namespace {

std::string upperCase(const std::string& text) {
    std::wstring wide = u16(text);
    CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return u8(wide);
}

// The two framed panels with their headings and rules.
void panels() {
    frame(28, 236, 452, 424, 255, theme::bronze);
    frame(660, 236, 932, 424, 255, theme::bronze);
    text("LATEST NEWS", 44, 244, 440, 266, "head", alignLeft, theme::gold);
    fill(44, 268, 436, 269, 200, theme::bronze);
    text("SERVER STATUS", 676, 244, 920, 266, "head", alignLeft, theme::gold);
    fill(676, 268, 916, 269, 200, theme::bronze);
}

void newsItems() {
    const auto& news = uiState.news;
    if (news.empty()) {
        text(uiState.newsMessage, 44, 278, 436, 300, "text", alignTopLeft, theme::muted);
        return;
    }
    const int shown = static_cast<int>(std::min<std::size_t>(news.size(), 3));
    for (int k = 0; k < shown; ++k) {
        const int y = 276 + 50 * k;
        text(news[k].Date, 44, y, 140, y + 18, "small", alignLeft, theme::gold);
        text(news[k].Title, 120, y, 436, y + 18, "bold", alignLeftCut, theme::light);
        text(news[k].Text, 44, y + 19, 436, y + 49, "small", wrapCut, theme::muted);
    }
}

// Minimise, then close: a tint behind the glyph under the pointer.
void windowControl(int index, std::string_view glyph, Colour tint) {
    const rect& r = buttons[index];
    if (uiState.hover == index) fill(r.L, r.T, r.R, r.B, 220, tint);
    text(glyph, r.L, r.T, r.R, r.B, "sys", alignCentre, theme::light);
}

void progressArea() {
    if (uiState.showProgress) {
        text(uiState.fileName, 30, 472, 710, 488, "small", alignLeftPathCut, theme::muted);
        bar(30, 490, 710, 498, uiState.fileFrac);
        bar(30, 504, 710, 518, uiState.totalFrac);
        const int percent = static_cast<int>(100 * uiState.totalFrac);
        text(std::to_string(percent) + "%", 30, 503, 710, 519, "small", alignCentre, theme::light);
    } else if (uiState.canPlay) {
        bar(30, 504, 710, 518, 1.0);
        text("100%", 30, 503, 710, 519, "small", alignCentre, {30, 22, 8});
    }
}

}  // namespace

void render() {
    std::lock_guard lock(uiState.mu);
    if (canvas.size() == background.size()) std::ranges::copy(background, canvas.begin());
    SetBkMode(memDC, TRANSPARENT);
    frame(0, 0, canvasWidth, canvasHeight, 255, theme::bronze);

    std::string title = upperCase(uiState.settings.ServerName);
    if (title.empty()) title = "KESTRANA";
    shadowText(title, 30, 14, 700, 80, "title", alignTopLeft, theme::gold);
    shadowText("I N T E R L U D E", 34, 72, 700, 96, "sub", alignTopLeft, theme::light);

    panels();
    newsItems();
    statusRow("Login Server", uiState.loginStatus, 276);
    statusRow("Game Server", uiState.gameStatus, 300);
    smallButton(btnWebsite, "WEBSITE");
    smallButton(btnRegister, "REGISTER");
    smallButton(btnFullCheck, "FULL CHECK");
    windowControl(btnMinimize, "\u2014", {60, 50, 30});
    windowControl(btnClose, "\u2715", {160, 40, 30});

    text(uiState.status, 30, 450, 710, 472, "bold", alignLeftCut,
         uiState.statusIsError ? theme::red : theme::light);
    progressArea();
    text("Runegate v" RUNEGATE_VERSION_TEXT, 30, 530, 400, 548, "small", alignLeft, theme::bronze);
    playButton();
}

void bar(int left, int top, int right, int bottom, double fraction) {
    fill(left, top, right, bottom, 230, {20, 16, 10});
    frame(left, top, right, bottom, 255, theme::bronze);
    const int filled = static_cast<int>((right - left - 2) * fraction);
    if (filled > 0) vgrad(left + 1, top + 1, left + 1 + filled, bottom - 1, {250, 214, 120}, {176, 128, 40});
}

void smallButton(int index, std::string_view label) {
    const rect& r = buttons[index];
    if (!btnEnabled(index)) {
        fill(r.L, r.T, r.R, r.B, 200, {25, 22, 18});
        frame(r.L, r.T, r.R, r.B, 255, {70, 62, 50});
        text(label, r.L, r.T, r.R, r.B, "btn", alignCentre, {100, 94, 84});
        return;
    }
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
    text("PLAY", r.L, r.T, r.R, r.B, "play", alignCentre, {40, 26, 6});
}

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
