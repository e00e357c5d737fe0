/*
 * Turns embedded JPEG or PNG data into pixels Windows can use. decodePicture delivers RGBA at
 * exactly the size asked for, and backgroundPicture and makeIcon each reorder that to blue first.
 * They differ on failure: the background falls back to black, the icon to nullptr.
 */
#include "cmd/Runegate/window/picture.h"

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

#include "cmd/Runegate/res/resource_ids.h"
#include "cmd/Runegate/win32/dib.h"
#include "cmd/Runegate/win32/gdi_object.h"
#include "cmd/Runegate/win32/resource_data.h"
#include "cmd/Runegate/window/canvas.h"

namespace runegate {

namespace {

constexpr int iconSize = 32;

}  // namespace

std::optional<std::vector<std::uint8_t>> decodePicture(std::span<const std::uint8_t> data,
                                                       int width, int height) {
    // The decoder takes the length as an int, so a size beyond INT_MAX could not be passed on
    // unchanged.
    if (data.empty() || data.size() > INT_MAX) return std::nullopt;
    int pictureWidth = 0, pictureHeight = 0, channels = 0;
    // The final 4 makes the decoder return four channels whatever the picture holds, which the
    // 4-byte arithmetic below relies on. The deleter frees its buffer on every return.
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(data.data(), static_cast<int>(data.size()), &pictureWidth,
                              &pictureHeight, &channels, 4),
        &stbi_image_free);
    if (!pixels) return std::nullopt;

    // The vector starts zeroed, which is what leaves uncovered parts transparent black.
    std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height * 4);
    const int rows = std::min(height, pictureHeight);
    const int rowBytes = std::min(width, pictureWidth) * 4;
    for (int y = 0; y < rows; ++y) {
        // The two sides step differently: a 1000-pixel-wide picture on a 960-pixel image copies
        // 3840 bytes per row, while the source advances 4000.
        std::memcpy(&image[static_cast<std::size_t>(y) * width * 4],
                    pixels.get() + static_cast<std::size_t>(y) * pictureWidth * 4, rowBytes);
    }
    return image;
}

std::vector<std::uint8_t> backgroundPicture() {
    auto picture = decodePicture(resourceData(RUNEGATE_BACKGROUND), canvasWidth, canvasHeight);
    std::vector<std::uint8_t> background(canvasBytes, 0);  // a picture that doesn't decode leaves black
    if (!picture) return background;
    for (std::size_t i = 0; i < canvasBytes; i += 4) {
        background[i] = (*picture)[i + 2];
        background[i + 1] = (*picture)[i + 1];
        background[i + 2] = (*picture)[i];
        // The picture's own alpha is replaced, not blended, so a half-transparent pixel shows at
        // full colour.
        background[i + 3] = 255;
    }
    return background;
}

HICON makeIcon() {
    auto picture = decodePicture(resourceData(RUNEGATE_WINDOW_ICON), iconSize, iconSize);
    if (!picture) return nullptr;
    Dib dib = newDIB(iconSize, iconSize);
    if (dib.bitmap == nullptr) return nullptr;
    // Takes ownership at once, so the bitmap is released however the function ends.
    GdiObject<HBITMAP> color(dib.bitmap);

    // The colour bitmap takes colour premultiplied by alpha, with the alpha kept.
    const auto& rgba = *picture;
    for (std::size_t i = 0; i < dib.pixels.size(); i += 4) {
        const unsigned alpha = rgba[i + 3];
        // Red 200 at alpha 128 is stored as 200 * 128 / 255 = 100.
        dib.pixels[i] = static_cast<std::uint8_t>(rgba[i + 2] * alpha / 255);
        dib.pixels[i + 1] = static_cast<std::uint8_t>(rgba[i + 1] * alpha / 255);
        dib.pixels[i + 2] = static_cast<std::uint8_t>(rgba[i] * alpha / 255);
        dib.pixels[i + 3] = static_cast<std::uint8_t>(alpha);
    }
    GdiObject<HBITMAP> mask(CreateBitmap(iconSize, iconSize, 1, 1, nullptr));

    // The icon keeps copies of both bitmaps, so ours go at the end of this scope.
    ICONINFO iconInfo{.fIcon = TRUE, .xHotspot = 0, .yHotspot = 0,
                      .hbmMask = mask.get(), .hbmColor = color.get()};
    return CreateIconIndirect(&iconInfo);
}

}  // namespace runegate
