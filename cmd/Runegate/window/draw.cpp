/*
 * Draws the canvas primitives in two ways: fill blends bytes straight into the bitmap, and frame
 * and vgrad are built from it, while text, shadowText and dot ask GDI to draw into the same
 * bitmap. GDI may hold its calls back in a batch, so fill flushes them first, which keeps the two
 * kinds in the order they were called.
 */
#include "cmd/Runegate/window/draw.h"

#include <algorithm>
#include <string>

#include "cmd/Runegate/win32/gdi_object.h"
#include "core/platform/utf16.h"

namespace runegate {

void fill(Canvas& canvas, int left, int top, int right, int bottom, int alpha, Colour colour) {
    // Text and circles requested from GDI earlier must be in memory before bytes are blended.
    GdiFlush();
    const std::span<std::uint8_t> pixels = canvas.pixels();
    if (pixels.empty()) return;
    const int x0 = std::max(left, 0), x1 = std::min(right, canvasWidth);
    const int y0 = std::max(top, 0), y1 = std::min(bottom, canvasHeight);
    // Both weights add up to 255, so a channel can't leave 0..255 while alpha is in that range.
    // Old 100 under 92 at alpha 200: (100 * 55 + 200 * 92) / 255 = 93, rounded down.
    const int keep = 255 - alpha;
    // Blue first, to match the byte order of the pixels.
    const int add[3] = {alpha * colour.b, alpha * colour.g, alpha * colour.r};
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* pixel = &pixels[y * canvasStride + x0 * 4];
        for (int x = x0; x < x1; ++x, pixel += 4) {
            for (int i = 0; i < 3; ++i) {
                pixel[i] = static_cast<std::uint8_t>((pixel[i] * keep + add[i]) / 255);
            }
        }
    }
}

// The corner pixels are covered by two fills each, which makes no difference at alpha 255.
void frame(Canvas& canvas, int left, int top, int right, int bottom, int alpha, Colour colour) {
    fill(canvas, left, top, right, top + 1, alpha, colour);
    fill(canvas, left, bottom - 1, right, bottom, alpha, colour);
    fill(canvas, left, top, left + 1, bottom, alpha, colour);
    fill(canvas, right - 1, top, right, bottom, alpha, colour);
}

namespace {

std::uint8_t lerp(int from, int to, double t) {
    return static_cast<std::uint8_t>(static_cast<int>(from + (to - from) * t));
}

}  // namespace

void vgrad(Canvas& canvas, int left, int top, int right, int bottom, Colour topColour, Colour bottomColour) {
    // One less than the row count, so that t reaches exactly 1 on the last row. At least 1, so a
    // single row divides 0 by 1 and gets the top colour. With 10 rows, 70 to 36 gives 58 on the
    // fourth (t = 3 / 9).
    const double steps = std::max(bottom - top - 1, 1);
    for (int y = top; y < bottom; ++y) {
        const double t = (y - top) / steps;
        const Colour row{lerp(topColour.r, bottomColour.r, t), lerp(topColour.g, bottomColour.g, t),
                         lerp(topColour.b, bottomColour.b, t)};
        fill(canvas, left, y, right, y + 1, 255, row);
    }
}

void text(Canvas& canvas, std::string_view string, int left, int top, int right, int bottom,
          std::string_view fontKey, unsigned flags, Colour colour) {
    // The font stays selected: every call selects its own.
    SelectObject(canvas.dc(), canvas.font(fontKey));
    SetTextColor(canvas.dc(), col(colour));
    std::wstring wide = u16(string);
    RECT rect{left, top, right, bottom};
    DrawTextW(canvas.dc(), wide.data(), static_cast<int>(wide.size()), &rect, flags | DT_NOPREFIX);
}

// Measures with the font that text would select for the same key, so the result holds for text
// drawn with that key.
int textWidth(Canvas& canvas, std::string_view string, std::string_view fontKey) {
    SelectObject(canvas.dc(), canvas.font(fontKey));
    std::wstring wide = u16(string);
    SIZE size{};
    GetTextExtentPoint32W(canvas.dc(), wide.data(), static_cast<int>(wide.size()), &size);
    return size.cx;
}

void shadowText(Canvas& canvas, std::string_view string, int left, int top, int right, int bottom,
                std::string_view fontKey, unsigned flags, Colour colour) {
    text(canvas, string, left + 2, top + 2, right + 2, bottom + 2, fontKey, flags, {0, 0, 0});
    text(canvas, string, left, top, right, bottom, fontKey, flags, colour);
}

void dot(Canvas& canvas, int centreX, int centreY, Colour colour) {
    GdiObject<HBRUSH> brush(CreateSolidBrush(col(colour)));
    GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, col(colour)));
    // Declared after the brush and pen, so destroyed before them: GDI objects must not be deleted
    // while still selected into a device context.
    SelectedObject brushSelected(canvas.dc(), brush.get());
    SelectedObject penSelected(canvas.dc(), pen.get());
    Ellipse(canvas.dc(), centreX - 5, centreY - 5, centreX + 5, centreY + 5);
}

}  // namespace runegate
