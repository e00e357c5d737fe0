/*
 * Builds the drawing surface: a memory device context with the new bitmap selected into it, and a
 * view of that bitmap's pixels.
 */
#include "cmd/Runegate/window/canvas.h"

#include "cmd/Runegate/win32/device_context.h"
#include "cmd/Runegate/win32/dib.h"

namespace runegate {

Canvas::Canvas() : background(canvasBytes, 0) {
    {
        ScreenDC screen;
        dc_.reset(CreateCompatibleDC(screen.get()));
    }
    Dib dib = newDIB(canvasWidth, canvasHeight);
    bitmap_.reset(dib.bitmap);
    SelectObject(dc(), dib.bitmap);
    pixels_ = dib.pixels;
}

}  // namespace runegate
