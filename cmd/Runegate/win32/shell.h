#pragma once
// The shell's "open" verb for web addresses, and the message box.

#include <string>
#include <string_view>

namespace runegate {

// A message box with the error icon and without owner window; returns when the user
// dismisses it.
void errorBox(const std::string& title, const std::string& text);

// Hands a web address to the shell's "open" verb. Only addresses for which isWebAddress
// holds are passed on: an address from a configuration file or a manifest must never start
// a program or open a local file.
void openURL(const std::string& url);

// Begins with "http://" or "https://", in any letter case.
bool isWebAddress(std::string_view url);

}  // namespace runegate
