#pragma once
// Decoding of the two embedded pictures (JPEG or PNG, told apart by their data).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace runegate {

// The picture in data copied onto a width x height RGBA image (red, green, blue, alpha; rows
// top-down) with its top-left corner at (0, 0): a smaller picture leaves the rest transparent
// black, a larger one is cut. nullopt when data is not a picture the decoder reads.
std::optional<std::vector<std::uint8_t>> decodePicture(std::span<const std::uint8_t> data,
                                                       int width, int height);

}  // namespace runegate
