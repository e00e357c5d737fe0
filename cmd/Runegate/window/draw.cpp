#include "cmd/Runegate/window/draw.h"

#include <algorithm>
#include <string>

#include "cmd/Runegate/win32/gdi_object.h"
#include "cmd/Runegate/window/canvas.h"
#include "cmd/Runegate/window/fonts.h"
#include "core/platform/utf16.h"

namespace runegate {

void fill(int left, int top, int right, int bottom, int alpha, Colour colour) {
    // Text and circles requested from GDI earlier must be in memory before bytes are blended.
    GdiFlush();
    if (canvas.empty()) return;
    const int x0 = std::max(left, 0), x1 = std::min(right, canvasWidth);
    const int y0 = std::max(top, 0), y1 = std::min(bottom, canvasHeight);
    const int keep = 255 - alpha;
    const int add[3] = {alpha * colour.b, alpha * colour.g, alpha * colour.r};
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* pixel = &canvas[y * canvasStride + x0 * 4];
        for (int x = x0; x < x1; ++x, pixel += 4) {
            for (int i = 0; i < 3; ++i) {
                pixel[i] = static_cast<std::uint8_t>((pixel[i] * keep + add[i]) / 255);
            }
        }
    }
}

void frame(int left, int top, int right, int bottom, int alpha, Colour colour) {
    fill(left, top, right, top + 1, alpha, colour);
    fill(left, bottom - 1, right, bottom, alpha, colour);
    fill(left, top, left + 1, bottom, alpha, colour);
    fill(right - 1, top, right, bottom, alpha, colour);
}

namespace {

std::uint8_t lerp(int from, int to, double t) {
    return static_cast<std::uint8_t>(static_cast<int>(from + (to - from) * t));
}

}  // namespace

void vgrad(int left, int top, int right, int bottom, Colour topColour, Colour bottomColour) {
    const double steps = std::max(bottom - top - 1, 1);
    for (int y = top; y < bottom; ++y) {
        const double t = (y - top) / steps;
        const Colour row{lerp(topColour.r, bottomColour.r, t), lerp(topColour.g, bottomColour.g, t),
                         lerp(topColour.b, bottomColour.b, t)};
        fill(left, y, right, y + 1, 255, row);
    }
}

void text(std::string_view string, int left, int top, int right, int bottom,
          std::string_view fontKey, unsigned flags, Colour colour) {
    // The font stays selected: every call selects its own.
    auto font = fonts.find(fontKey);
    SelectObject(memDC, font == fonts.end() ? nullptr : font->second);
    SetTextColor(memDC, col(colour));
    std::wstring wide = u16(string);
    RECT rect{left, top, right, bottom};
    DrawTextW(memDC, wide.data(), static_cast<int>(wide.size()), &rect, flags | DT_NOPREFIX);
}

void shadowText(std::string_view string, int left, int top, int right, int bottom,
                std::string_view fontKey, unsigned flags, Colour colour) {
    text(string, left + 2, top + 2, right + 2, bottom + 2, fontKey, flags, {0, 0, 0});
    text(string, left, top, right, bottom, fontKey, flags, colour);
}

void dot(int centreX, int centreY, Colour colour) {
    GdiObject<HBRUSH> brush(CreateSolidBrush(col(colour)));
    GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, col(colour)));
    SelectedObject brushSelected(memDC, brush.get());
    SelectedObject penSelected(memDC, pen.get());
    Ellipse(memDC, centreX - 5, centreY - 5, centreX + 5, centreY + 5);
}

}  // namespace runegate
