#pragma once
// Names that Windows reads as another file or as a device: a segment ending in "." or " "
// (the system drops them, so "a." is "a"), device names such as CON or COM1 with or without
// an extension, and the characters < > " | ? *. Such a path can't be used safely there.

#include <optional>
#include <string>
#include <string_view>

namespace runegate {

// Why Windows can't hold the canonical relative path rel as its own file, or nothing.
std::optional<std::string> windowsNameProblem(std::string_view rel);

}  // namespace runegate
