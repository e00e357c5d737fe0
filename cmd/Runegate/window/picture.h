#pragma once
// The two embedded pictures: the background every paint starts from, and the window icon.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace runegate {

// The picture in data (JPEG or PNG, told apart by their data) copied onto a width x height
// RGBA image (red, green, blue, alpha; rows top-down) with its top-left corner at (0, 0): a
// smaller picture leaves the rest transparent black, a larger one is cut. nullopt when data
// is not a picture the decoder reads.
std::optional<std::vector<std::uint8_t>> decodePicture(std::span<const std::uint8_t> data,
                                                       int width, int height);

// The embedded background picture prepared in the canvas layout (canvasBytes); black if it
// doesn't decode.
std::vector<std::uint8_t> backgroundPicture();

// The window icon from the embedded 32 x 32 PNG, or nullptr.
HICON makeIcon();

}  // namespace runegate
