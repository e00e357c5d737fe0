#include "cmd/Runegate/window/canvas.h"

#include "cmd/Runegate/win32/device_context.h"
#include "cmd/Runegate/win32/dib.h"

namespace runegate {

HDC memDC = nullptr;
std::span<std::uint8_t> canvas;

void makeCanvas() {
    {
        ScreenDC screen;
        memDC = CreateCompatibleDC(screen.get());
    }
    Dib dib = newDIB(canvasWidth, canvasHeight);
    SelectObject(memDC, dib.bitmap);
    canvas = dib.pixels;
}

}  // namespace runegate
