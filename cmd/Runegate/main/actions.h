#pragma once
// What the six buttons do. Called on the window thread with no lock held.

#include <string>

namespace runegate {

// index as in button_ids.h; any other index does nothing.
void click(int index);

// A message box without owner window; returns when the user dismisses it.
void messageBox(const std::string& title, const std::string& text, unsigned flags);

// Hands a web address to the shell's "open" verb. Only http:// and https:// addresses are
// passed on: a configured address must never start a program or open a local file.
void openURL(const std::string& url);

}  // namespace runegate
