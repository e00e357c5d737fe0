#pragma once
// The off-screen canvas that every paint composes, with all that drawing on it takes: a
// 960 x 560 DIB section selected into a memory device context, so that GDI text and the
// program's own byte writes land in the same memory, the fonts, and the background picture
// every paint starts from. The window owns one; it is used only on the window thread.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "cmd/Runegate/win32/gdi_object.h"
#include "cmd/Runegate/window/fonts.h"

namespace runegate {

inline constexpr int canvasWidth = 960;
inline constexpr int canvasHeight = 560;
inline constexpr int canvasStride = canvasWidth * 4;
inline constexpr std::size_t canvasBytes = std::size_t{canvasStride} * canvasHeight;

class Canvas {
public:
    // Makes the memory DC with the bitmap selected and the fonts; the background is black
    // until one is set.
    Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The memory device context that holds the canvas bitmap.
    HDC dc() const { return dc_.get(); }

    // The canvas pixels: rows top-down, pixel (x, y) at y * canvasStride + x * 4 as blue,
    // green, red and a fourth byte that is never shown. Empty when the bitmap could not be
    // made, and then every primitive draws nothing.
    std::span<std::uint8_t> pixels() const { return pixels_; }

    HFONT font(std::string_view key) const { return fonts_.get(key); }

    // In the canvas layout, canvasBytes long.
    std::vector<std::uint8_t> background;

private:
    struct DeleteDC {
        void operator()(HDC dc) const { ::DeleteDC(dc); }
    };

    // Declared before the DC, so that the DC, which holds the bitmap and a font, goes first.
    Fonts fonts_;
    GdiObject<HBITMAP> bitmap_;
    std::unique_ptr<std::remove_pointer_t<HDC>, DeleteDC> dc_;
    std::span<std::uint8_t> pixels_;
};

}  // namespace runegate
