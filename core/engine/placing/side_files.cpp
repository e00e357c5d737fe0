#include "core/engine/placing/side_files.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/platform/sha256.h"

namespace runegate {

namespace {

// The longest file name that Linux and Windows file systems hold (bytes on Linux, UTF-16
// units on Windows, and never more UTF-16 units than UTF-8 bytes).
constexpr std::size_t maxNameBytes = 255;

constexpr std::array launcherFiles = {
    std::string_view("Runegate.exe"),   std::string_view("Runegate.exe.new"), std::string_view("Runegate.old"),
    std::string_view("Runegate.ini"),   std::string_view("Runegate.cache"),   std::string_view("Runegate.cache.tmp"),
    std::string_view("Runegate.lock"),  std::string_view("Runegate.trust"), std::string_view("Runegate.trust.tmp"),
    std::string_view("Runegate.chunks"), std::string_view("Runegate.next"), std::string_view("Runegate.refused"),
    std::string_view("Runegate.refused.tmp"),
    std::string_view("Runegate.log"),   std::string_view("Runegate.log.1"),
};

bool same(std::string_view a, std::string_view b, bool ignoreCase) {
    if (!ignoreCase) return a == b;
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool isLauncherFile(std::string_view rel, bool ignoreCase) {
    if (rel.size() >= tempSuffix.size() && same(rel.substr(rel.size() - tempSuffix.size()), tempSuffix, ignoreCase))
        return true;
    // Anything under one of those names too: a folder made there would stand in the launcher's
    // way (a trust file that can't be written, an INI that can't be read).
    std::string_view first = rel.substr(0, rel.find('/'));
    return std::any_of(launcherFiles.begin(), launcherFiles.end(),
                       [&](std::string_view name) { return same(first, name, ignoreCase); });
}

std::string tempPathFor(const std::string& target) {
    std::size_t nameStart = target.find_last_of("/\\") + 1;  // npos + 1 == 0
    if (target.size() - nameStart + tempSuffix.size() <= maxNameBytes) return target + std::string(tempSuffix);
    Sha256 sha;
    sha.update(std::span<const char>(target.data() + nameStart, target.size() - nameStart));
    return target.substr(0, nameStart) + sha.hex().substr(0, 32) + std::string(tempSuffix);
}

}  // namespace runegate
