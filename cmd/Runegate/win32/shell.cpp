/*
 * Shows error messages and opens web addresses through Windows, converting the text to UTF-16 for
 * both. openURL silently drops an address that isWebAddress refuses.
 */
#include "cmd/Runegate/win32/shell.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>

#include "core/platform/utf16.h"

namespace runegate {

void errorBox(const std::string& title, const std::string& text) {
    MessageBoxW(nullptr, u16(text).c_str(), u16(title).c_str(), MB_ICONERROR);
}

bool isWebAddress(std::string_view url) {
    auto startsWith = [url](std::string_view scheme) {
        // The length is tested first because std::equal reads as many characters of url as the
        // scheme has.
        return url.size() >= scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
                   return a == std::tolower(static_cast<unsigned char>(b));
               });
    };
    return startsWith("http://") || startsWith("https://");
}

void openURL(const std::string& url) {
    if (!isWebAddress(url)) return;
    ShellExecuteW(nullptr, L"open", u16(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace runegate
