#pragma once
// Drawing primitives on the canvas. Rectangles are left, top, right, bottom in canvas pixels,
// right and bottom exclusive. Fills, frames and gradients write the canvas bytes directly;
// text and dots go through GDI on the canvas's device context. Window thread only.

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "cmd/Runegate/window/canvas.h"

namespace runegate {

struct Colour {
    std::uint8_t r, g, b;

    constexpr bool operator==(const Colour&) const = default;
};

constexpr COLORREF col(Colour c) { return RGB(c.r, c.g, c.b); }

// Blends colour over the rectangle, clipped to the canvas: new = (old * (255 - alpha) +
// alpha * colour) / 255 per channel, alpha 0..255. The fourth byte is left alone.
void fill(Canvas& canvas, int left, int top, int right, int bottom, int alpha, Colour colour);

// A one-pixel outline inside the rectangle.
void frame(Canvas& canvas, int left, int top, int right, int bottom, int alpha, Colour colour);

// Opaque vertical gradient: the first row exactly top, the last row exactly bottom.
void vgrad(Canvas& canvas, int left, int top, int right, int bottom, Colour topColour, Colour bottomColour);

// Text in the rectangle with the font under fontKey and DrawText flags (DT_NOPREFIX is
// always added, so "&" is drawn as itself).
void text(Canvas& canvas, std::string_view string, int left, int top, int right, int bottom,
          std::string_view fontKey, unsigned flags, Colour colour);

// How many pixels wide string is in the font under fontKey, on one line.
int textWidth(Canvas& canvas, std::string_view string, std::string_view fontKey);

// text with a black copy 2 pixels right and 2 down beneath it.
void shadowText(Canvas& canvas, std::string_view string, int left, int top, int right, int bottom,
                std::string_view fontKey, unsigned flags, Colour colour);

// A filled circle in the 10 x 10 box around the centre, for the server lights.
void dot(Canvas& canvas, int centreX, int centreY, Colour colour);

}  // namespace runegate
