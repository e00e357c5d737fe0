/*
 * Composes the window's whole picture on the memory canvas. render holds uiState.mu from start to
 * end, so the picture shows one consistent state and the button helpers may read it freely. Each
 * pass starts from a fresh copy of the background and draws later parts over earlier ones, so
 * nothing needs erasing.
 */
#include <algorithm>
#include <mutex>
#include <string>

#include "cmd/Runegate/main/buttons.h"
#include "cmd/Runegate/main/canvas.h"
#include "cmd/Runegate/main/compose.h"
#include "cmd/Runegate/main/compose_theme.h"
#include "cmd/Runegate/main/draw.h"
#include "cmd/Runegate/main/ui_state.h"
#include "core/platform/utf16.h"

namespace runegate {

namespace {

// The detour through UTF-16 lets the system raise letters beyond ASCII too; the buffer is changed
// in place and keeps its length.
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
    // Items are 50 pixels apart from 276 on, so a fourth would start at 426, below the panel's
    // bottom edge at 424.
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
    // During a run the upper bar stands for the current file and the lower one for the total. With
    // no progress to show, a ready game gets a full bar, and otherwise the area stays empty.
    if (uiState.showProgress) {
        text(uiState.fileName, 30, 472, 710, 488, "small", alignLeftPathCut, theme::muted);
        bar(30, 490, 710, 498, uiState.fileFrac);
        bar(30, 504, 710, 518, uiState.totalFrac);
        // The cast cuts rather than rounds: 0.999 reads 99%, so 100% appears only once the total
        // fraction reaches 1.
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
    // Copying a background larger than the canvas would write past its end, so differing sizes
    // skip the copy.
    if (canvas.size() == background.size()) std::ranges::copy(background, canvas.begin());
    // Text is then drawn without a filled box behind it, and the picture shows through.
    SetBkMode(memDC, TRANSPARENT);
    frame(0, 0, canvasWidth, canvasHeight, 255, theme::bronze);

    std::string title = upperCase(uiState.settings.ServerName);
    // Stands in while the settings give no server name.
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
    text("Runegate v1.0", 30, 530, 400, 548, "small", alignLeft, theme::bronze);
    playButton();
}

}  // namespace runegate
