/*
 * Decodes a picture held in memory with stb_image and copies it, unscaled, onto an image of the
 * requested size.
 */
#include "cmd/Runegate/main/canvas_picture.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

// The only decoder user in the program: JPEG and PNG from memory.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace runegate {

std::optional<std::vector<std::uint8_t>> decodePicture(std::span<const std::uint8_t> data,
                                                       int width, int height) {
    // The decoder takes the length as an int, so a larger size would not survive the cast below.
    if (data.empty() || data.size() > INT_MAX) return std::nullopt;
    int pictureWidth = 0, pictureHeight = 0, channels = 0;
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(data.data(), static_cast<int>(data.size()), &pictureWidth,
                              &pictureHeight, &channels, 4),
        &stbi_image_free);
    if (!pixels) return std::nullopt;

    // The vector starts zeroed, which is what leaves the uncovered part transparent black.
    std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height * 4);
    const int rows = std::min(height, pictureHeight);
    const int rowBytes = std::min(width, pictureWidth) * 4;
    for (int y = 0; y < rows; ++y) {
        // Source and target have different row lengths: with a picture 40 wide on an image 32
        // wide, row 1 is read at byte 160, written at byte 128, and 128 bytes are copied.
        std::memcpy(&image[static_cast<std::size_t>(y) * width * 4],
                    pixels.get() + static_cast<std::size_t>(y) * pictureWidth * 4, rowBytes);
    }
    return image;
}

}  // namespace runegate
