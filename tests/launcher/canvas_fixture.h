#pragma once
// The canvas as window creation makes it (memory DC, 960 x 560 DIB section, fonts), for
// tests that draw and then read pixels back.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "cmd/Runegate/window/draw.h"

namespace runegate {

inline std::ostream& operator<<(std::ostream& out, Colour c) {
    return out << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}

}  // namespace runegate

namespace runegate::testing {

// Makes the canvas and the fonts on first use; they live for the test program.
void ensureCanvas();

// Every canvas pixel set to colour, with fourth as its fourth byte.
void paintCanvas(Colour colour, std::uint8_t fourth = 255);

// The pixel at (x, y), after GDI has finished what it was asked to draw.
Colour pixelAt(int x, int y);
std::uint8_t fourthByteAt(int x, int y);

// How many pixels of the rectangle differ from colour.
int pixelsNotOf(Colour colour, int left, int top, int right, int bottom);

}  // namespace runegate::testing
