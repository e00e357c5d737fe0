#pragma once
// The nine fonts of the screen, by short key ("title", "sub", "head", "play", "btn", "text",
// "bold", "small", "sys"). Made once during window creation; the handles live until the
// process ends.

#include <windows.h>

#include <map>
#include <string>
#include <string_view>

namespace runegate {

extern std::map<std::string, HFONT, std::less<>> fonts;

// Creates a font of height pixels (character height without internal leading) and stores it
// under key.
void font(std::string_view key, int height, int weight, std::string_view face);

void makeFonts();

}  // namespace runegate
