#pragma once
// Where the six buttons lie in the window, and which one lies under a point: one table
// shared by drawing and input.

#include <windows.h>

#include <array>

#include "cmd/Runegate/app/actions.h"

namespace runegate {

// Left, top, right, bottom; right and bottom exclusive.
struct rect {
    int L, T, R, B;
    constexpr bool has(int x, int y) const { return L <= x && x < R && T <= y && y < B; }
};

// A button and where it lies.
struct ButtonPlace {
    ButtonId id;
    rect at;
};

// Drawing and hit-testing look a button up by its id: buttons[id].at.
inline constexpr std::array<ButtonPlace, buttonCount> buttons{{
    {btnClose, {918, 8, 948, 36}},
    {btnMinimize, {886, 8, 916, 36}},
    {btnWebsite, {676, 330, 916, 356}},
    {btnRegister, {676, 362, 916, 388}},
    {btnFullCheck, {676, 394, 916, 420}},
    {btnPlay, {732, 454, 932, 526}},
}};

// Every row at its id's index; a row missing at the end would be a zero {btnClose, {}}.
static_assert([] {
    for (int i = 0; i < buttonCount; ++i) {
        if (buttons[i].id != i) return false;
    }
    return true;
}());

// The first button whose rectangle holds (x, y), or -1.
int hitButton(int x, int y);

// The point of a mouse message: x in the low 16 bits of lParam, y in the next 16, each a
// signed 16-bit number (negative left of or above the window while the mouse is captured).
POINT mousePoint(LPARAM lParam);

}  // namespace runegate
