#include "cmd/Runegate/window/fonts.h"

#include "core/platform/utf16.h"

namespace runegate {

std::map<std::string, HFONT, std::less<>> fonts;

void font(std::string_view key, int height, int weight, std::string_view face) {
    fonts[std::string(key)] = CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                          0, u16(face).c_str());
}

void makeFonts() {
    font("title", 50, 700, "Palatino Linotype");
    font("sub", 15, 700, "Palatino Linotype");
    font("head", 15, 700, "Palatino Linotype");
    font("play", 30, 700, "Palatino Linotype");
    font("btn", 14, 700, "Palatino Linotype");
    font("text", 14, 400, "Segoe UI");
    font("bold", 15, 600, "Segoe UI");
    font("small", 12, 400, "Segoe UI");
    font("sys", 17, 400, "Segoe UI");
}

}  // namespace runegate
