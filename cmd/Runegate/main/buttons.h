#pragma once
// Where the six buttons are and whether each can be used now: one table and one rule,
// shared by drawing and input so that a button reacts exactly when it looks usable.

#include <array>
#include <cstdint>

#include "cmd/Runegate/main/button_ids.h"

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

// Whether button index (or -1 for none) can be used now. The caller holds uiState.mu.
bool btnEnabled(std::int64_t index);

}  // namespace runegate
