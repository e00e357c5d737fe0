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

inline constexpr std::array<rect, buttonCount> buttons{{
    {918, 8, 948, 36},     // btnClose
    {886, 8, 916, 36},     // btnMinimize
    {676, 330, 916, 356},  // btnWebsite
    {676, 362, 916, 388},  // btnRegister
    {676, 394, 916, 420},  // btnFullCheck
    {732, 454, 932, 526},  // btnPlay
}};

// The first button whose rectangle holds (x, y), or -1.
int hitButton(int x, int y);

// The point of a mouse message: x in the low 16 bits of lParam, y in the next 16, each a
// signed 16-bit number (negative left of or above the window while the mouse is captured).
POINT mousePoint(LPARAM lParam);

}  // namespace runegate
