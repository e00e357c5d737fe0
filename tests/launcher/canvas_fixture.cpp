/*
 * Gives the tests one shared canvas and direct access to its bytes, stored as blue, green, red and
 * a fourth byte. The public readers call GdiFlush first, because GDI may batch drawing calls and
 * the bytes could still be old.
 */
#include "canvas_fixture.h"

#include <windows.h>


namespace runegate::testing {

Canvas& testCanvas() {
    static Canvas canvas;
    return canvas;
}

void ensureCanvas() {
    ASSERT_EQ(testCanvas().pixels().size(), canvasBytes) << "the canvas bitmap could not be made";
}

void paintCanvas(Colour colour, std::uint8_t fourth) {
    const std::span<std::uint8_t> canvas = testCanvas().pixels();
    for (std::size_t i = 0; i < canvas.size(); i += 4) {
        canvas[i] = colour.b;
        canvas[i + 1] = colour.g;
        canvas[i + 2] = colour.r;
        canvas[i + 3] = fourth;
    }
}

namespace {

Colour readPixel(int x, int y) {
    const std::uint8_t* p = &testCanvas().pixels()[y * canvasStride + x * 4];
    return {p[2], p[1], p[0]};
}

}  // namespace

Colour pixelAt(int x, int y) {
    GdiFlush();
    return readPixel(x, y);
}

std::uint8_t fourthByteAt(int x, int y) {
    GdiFlush();
    return testCanvas().pixels()[y * canvasStride + x * 4 + 3];
}

int pixelsNotOf(Colour colour, int left, int top, int right, int bottom) {
    // One flush covers the whole rectangle, as nothing is drawn while it is counted.
    GdiFlush();
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) count += readPixel(x, y) == colour ? 0 : 1;
    }
    return count;
}

}  // namespace runegate::testing
