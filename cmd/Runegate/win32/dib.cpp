/*
 * Asks GDI for a 32-bit bitmap whose memory the program can also write itself, and returns the
 * handle together with a span over that memory.
 */
#include "cmd/Runegate/win32/dib.h"

#include <cstddef>

namespace runegate {

Dib newDIB(int width, int height) {
    BITMAPINFO bitmapInfo{};
    bitmapInfo.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bitmapInfo.bmiHeader.biWidth = width;
    bitmapInfo.bmiHeader.biHeight = -height;  // negative: rows run top-down
    bitmapInfo.bmiHeader.biPlanes = 1;
    bitmapInfo.bmiHeader.biBitCount = 32;
    bitmapInfo.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bitmapInfo, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) return {};
    // Rows of 32-bit pixels need no padding, so 960 x 560 gives 2,150,400 bytes.
    auto size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    return {bitmap, {static_cast<std::uint8_t*>(bits), size}};
}

}  // namespace runegate
