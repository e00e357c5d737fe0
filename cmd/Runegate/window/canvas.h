#pragma once
// The off-screen canvas that every paint composes: a 960 x 560 DIB section selected into
// memDC, so that GDI text and the program's own byte writes land in the same memory.
// Made once during window creation and used only by the window thread.

#include <windows.h>

#include <cstdint>
#include <span>

namespace runegate {

inline constexpr int canvasWidth = 960;
inline constexpr int canvasHeight = 560;
inline constexpr int canvasStride = canvasWidth * 4;
inline constexpr std::size_t canvasBytes = std::size_t{canvasStride} * canvasHeight;

// The memory device context that holds the canvas bitmap.
extern HDC memDC;

// The canvas pixels: rows top-down, pixel (x, y) at y * canvasStride + x * 4 as blue, green,
// red and a fourth byte that is never shown. Empty when the bitmap could not be made, and
// then every primitive draws nothing.
extern std::span<std::uint8_t> canvas;

// Creates memDC and the canvas bitmap and selects it; both live until the process ends.
void makeCanvas();

}  // namespace runegate
