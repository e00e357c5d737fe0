#include "cmd/Runegate/main/launcher_paths.h"

#include <windows.h>

#include "core/platform/utf16.h"

namespace runegate {

std::string exePath;
std::string exeDir = ".";
std::string updateURL;
std::string publicKeys;

std::string executablePath() {
    // The path may be longer than MAX_PATH; grow the buffer until it fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return u8(std::wstring_view(buffer.data(), n));
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string folderOf(const std::string& path) {
    auto cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return ".";
    std::string dir = path.substr(0, cut);
    // A file at the top of a drive or of the root keeps its separator: "C:\x" gives "C:\".
    if (dir.empty() || dir.back() == ':') dir += path[cut];
    return dir;
}

}  // namespace runegate
