#pragma once
// The nine fonts of the screen, by short key ("title", "sub", "head", "play", "btn", "text",
// "bold", "small", "sys"), made together and deleted with their owner.

#include <windows.h>

#include <map>
#include <string>
#include <string_view>

#include "cmd/Runegate/win32/gdi_object.h"

namespace runegate {

class Fonts {
public:
    Fonts();
    // The font under key, or nullptr for a key that isn't one of the nine.
    HFONT get(std::string_view key) const;

private:
    // Height in pixels (character height without internal leading).
    void add(std::string_view key, int height, int weight, std::string_view face);

    std::map<std::string, GdiObject<HFONT>, std::less<>> fonts_;
};

}  // namespace runegate
