#pragma once
// A canvas as the window makes it (memory DC, 960 x 560 DIB section, fonts), for tests that
// draw and then read pixels back.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "cmd/Runegate/window/canvas.h"
#include "cmd/Runegate/window/draw.h"

namespace runegate {

inline std::ostream& operator<<(std::ostream& out, Colour c) {
    return out << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}

}  // namespace runegate

namespace runegate::testing {

// The test program's one canvas, made on first use.
Canvas& testCanvas();

// Fails the test when the canvas bitmap could not be made.
void ensureCanvas();

// Every canvas pixel set to colour, with fourth as its fourth byte.
void paintCanvas(Colour colour, std::uint8_t fourth = 255);

// The pixel at (x, y), after GDI has finished what it was asked to draw.
Colour pixelAt(int x, int y);
std::uint8_t fourthByteAt(int x, int y);

// How many pixels of the rectangle differ from colour.
int pixelsNotOf(Colour colour, int left, int top, int right, int bottom);

}  // namespace runegate::testing
