#pragma once
// UTF-8 <-> UTF-16 for the Windows calls; invalid input is replaced, never rejected.

#ifdef _WIN32
#include <string>
#include <string_view>

namespace runegate {

std::wstring u16(std::string_view utf8);
std::string u8(std::wstring_view utf16);
// The text of a Windows error code, in UTF-8, without the trailing line end.
std::string windowsErrorText(unsigned long code);

}  // namespace runegate
#endif
