#pragma once
// What the six buttons do. Called on the window thread with no lock held.

#include <string>
#include <string_view>

#include "core/platform/error.h"

namespace runegate {

// index as in button_ids.h; any other index does nothing.
void click(int index);

// Starts the game executable gameExe ("/"-separated, relative to exeDir) in its own folder
// without waiting. The error's text is what the player is told.
Status startGame(const std::string& gameExe);

// A message box without owner window; returns when the user dismisses it.
void messageBox(const std::string& title, const std::string& text, unsigned flags);

// Hands a web address to the shell's "open" verb. Only addresses for which isWebAddress
// holds are passed on: an address from a configuration file or a manifest must never start
// a program or open a local file.
void openURL(const std::string& url);

// Begins with "http://" or "https://", in any letter case.
bool isWebAddress(std::string_view url);

}  // namespace runegate
