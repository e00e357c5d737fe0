#include "cmd/Runegate/main/canvas.h"
#include "cmd/Runegate/main/canvas_picture.h"
#include "cmd/Runegate/res/resource_ids.h"
#include "cmd/Runegate/win32/dib.h"
#include "cmd/Runegate/win32/gdi_object.h"
#include "cmd/Runegate/win32/resource_data.h"

namespace runegate {

namespace {

constexpr int iconSize = 32;

}  // namespace

HICON makeIcon() {
    auto picture = decodePicture(resourceData(RUNEGATE_WINDOW_ICON), iconSize, iconSize);
    if (!picture) return nullptr;
    Dib dib = newDIB(iconSize, iconSize);
    if (dib.bitmap == nullptr) return nullptr;
    GdiObject<HBITMAP> color(dib.bitmap);

    // The colour bitmap takes colour premultiplied by alpha, with the alpha kept.
    const auto& rgba = *picture;
    for (std::size_t i = 0; i < dib.pixels.size(); i += 4) {
        const unsigned alpha = rgba[i + 3];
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
