/*
 * Creates the screen's fonts once, in the constructor, and hands out their handles by key. The map
 * entries own the handles, so one returned by get must not be used after its Fonts object is gone.
 */
#include "cmd/Runegate/window/fonts.h"

#include "core/platform/utf16.h"

namespace runegate {

Fonts::Fonts() {
    add("title", 50, 700, "Palatino Linotype");
    add("sub", 15, 700, "Palatino Linotype");
    add("head", 15, 700, "Palatino Linotype");
    add("play", 30, 700, "Palatino Linotype");
    add("btn", 14, 700, "Palatino Linotype");
    add("text", 14, 400, "Segoe UI");
    add("bold", 15, 600, "Segoe UI");
    add("small", 12, 400, "Segoe UI");
    add("sys", 17, 400, "Segoe UI");
}

HFONT Fonts::get(std::string_view key) const {
    auto found = fonts_.find(key);
    return found == fonts_.end() ? nullptr : found->second.get();
}

void Fonts::add(std::string_view key, int height, int weight, std::string_view face) {
    // The temporary from u16 lives until the whole statement ends, so the face name's pointer
    // holds throughout CreateFontW.
    fonts_[std::string(key)].reset(CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0,
                                               u16(face).c_str()));
}

}  // namespace runegate
