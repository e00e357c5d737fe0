#pragma once
// A 32-bit top-down device-independent bitmap: one memory that GDI draws into and that the
// program writes directly.

#include <windows.h>

#include <cstdint>
#include <span>

namespace runegate {

struct Dib {
    HBITMAP bitmap = nullptr;
    std::span<std::uint8_t> pixels;  // width x height x 4 bytes: blue, green, red, fourth
};

// The bitmap lives until the caller deletes it. {nullptr, empty} when it can't be made.
Dib newDIB(int width, int height);

}  // namespace runegate
