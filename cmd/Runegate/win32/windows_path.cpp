#include "cmd/Runegate/win32/windows_path.h"

#include <windows.h>

#include <vector>

#include "core/platform/utf16.h"

namespace runegate {

namespace {

// What a path-returning call gives: it answers the length it needs when the buffer is short.
template <class Call>
std::wstring grown(Call call) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return buffer.substr(0, n);
        buffer.resize(n);
    }
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Length of the drive ("C:") or share ("\\server\share") that starts path, 0 for none.
std::size_t volumeLength(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')))
        return 2;
    if (path.size() < 3 || !isSeparator(path[0]) || !isSeparator(path[1]) || isSeparator(path[2])) return 0;
    std::size_t i = 2;
    while (i < path.size() && !isSeparator(path[i])) ++i;  // server
    // A server without a share name is no volume: "\\server" and "\\server\" both give 0.
    if (i + 1 >= path.size() || isSeparator(path[i + 1])) return 0;
    ++i;
    while (i < path.size() && !isSeparator(path[i])) ++i;  // share
    return i;
}

}  // namespace

std::string joinWindowsPath(std::string_view dir, std::string_view rel) {
    std::string whole(dir);
    if (!whole.empty() && !rel.empty()) whole += '\\';
    whole += rel;

    std::size_t volume = volumeLength(whole);
    std::string out = whole.substr(0, volume);
    for (char& c : out) c = isSeparator(c) ? '\\' : c;
    std::string_view rest = std::string_view(whole).substr(volume);
    // "C:\a" is rooted, while "C:a" is relative to the drive's current folder and must not gain a
    // separator.
    bool rooted = !rest.empty() && isSeparator(rest.front());

    std::vector<std::string_view> elements;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !isSeparator(rest[end])) ++end;
        std::string_view element = rest.substr(start, end - start);
        if (element == "..") {
            // "C:\games" with "..\x" gives "C:\x". At a root, ".." has nothing to remove and is
            // dropped; a relative path keeps it, so "..\.." stays whole.
            if (!elements.empty() && elements.back() != "..") elements.pop_back();
            else if (!rooted) elements.push_back(element);
        } else if (!element.empty() && element != ".") {
            elements.push_back(element);
        }
        start = end + 1;
    }

    if (rooted) out += '\\';
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) out += '\\';
        out += elements[i];
    }
    if (!rooted && elements.empty()) out += '.';
    return out;
}

std::string folderOf(const std::string& path) {
    auto cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return ".";
    std::string dir = path.substr(0, cut);
    // A file at the top of a drive or of the root keeps its separator: "C:\x" gives "C:\".
    if (dir.empty() || dir.back() == ':') dir += path[cut];
    return dir;
}

std::string executablePath() {
    // The path may be longer than MAX_PATH; grow the buffer until it fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // A result as long as the buffer means the path was cut off, because n leaves out the
        // terminating null.
        if (n < buffer.size()) return u8(std::wstring_view(buffer.data(), n));
        // Doubling from 260 reaches 33,280, beyond the longest path Windows allows, so the loop
        // gives up there.
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string comparablePath(const std::string& path) {
    const std::wstring given = u16(path);
    std::wstring full =
        grown([&](wchar_t* out, DWORD size) { return GetFullPathNameW(given.c_str(), size, out, nullptr); });
    if (full.empty()) full = given;
    std::wstring longForm = grown([&](wchar_t* out, DWORD size) { return GetLongPathNameW(full.c_str(), out, size); });
    if (!longForm.empty()) full = longForm;
    CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    return u8(full);
}

}  // namespace runegate
