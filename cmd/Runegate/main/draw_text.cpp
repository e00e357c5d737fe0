/*
 * Writes UTF-8 text into the memory DC in a font chosen by key, optionally over a black shadow.
 */
#include <string>

#include "cmd/Runegate/main/canvas.h"
#include "cmd/Runegate/main/draw.h"
#include "cmd/Runegate/main/fonts.h"
#include "core/platform/utf16.h"

namespace runegate {

void text(std::string_view string, int left, int top, int right, int bottom,
          std::string_view fontKey, unsigned flags, Colour colour) {
    // The font stays selected: every call selects its own.
    auto font = fonts.find(fontKey);
    // For an unknown key the null handle makes SelectObject fail, and the font selected before
    // stays in use.
    SelectObject(memDC, font == fonts.end() ? nullptr : font->second);
    SetTextColor(memDC, col(colour));
    std::wstring wide = u16(string);
    RECT rect{left, top, right, bottom};
    // Without DT_NOPREFIX an ampersand in a name or news text would vanish and underline the next
    // letter.
    DrawTextW(memDC, wide.data(), static_cast<int>(wide.size()), &rect, flags | DT_NOPREFIX);
}

void shadowText(std::string_view string, int left, int top, int right, int bottom,
                std::string_view fontKey, unsigned flags, Colour colour) {
    // The shadow goes first, so that the coloured text lies on top.
    text(string, left + 2, top + 2, right + 2, bottom + 2, fontKey, flags, {0, 0, 0});
    text(string, left, top, right, bottom, fontKey, flags, colour);
}

}  // namespace runegate
