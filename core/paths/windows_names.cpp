/*
 * Finds path segments that Windows would not keep as written. windowsNameProblem walks the
 * segments from the left and returns the message for the first that fails, testing forbidden
 * characters, then the last character, then isDeviceName, which ignores case.
 */
#include "core/paths/windows_names.h"

#include <array>
#include <cctype>

namespace runegate {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, whatever follows a first dot ("con.txt" too).
// Windows also reads the superscript digits ¹²³ as COM and LPT numbers.
bool isDeviceName(std::string_view segment) {
    // Without a dot, find gives npos and substr takes the whole segment; "nul.tar.gz" is cut to
    // "nul".
    std::string_view stem = segment.substr(0, segment.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);  // "CON .txt" is CON too
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"})
        if (equalsIgnoringCase(stem, device)) return true;
    if (stem.size() < 4) return false;
    std::string_view prefix = stem.substr(0, 3), number = stem.substr(3);
    if (!equalsIgnoringCase(prefix, "COM") && !equalsIgnoringCase(prefix, "LPT")) return false;
    if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
    // A superscript digit takes two bytes in UTF-8, so the one-byte test above can't match it.
    // "COM10" also leaves two bytes, but matches none of these.
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

std::optional<std::string> windowsNameProblem(std::string_view rel) {
    constexpr std::string_view forbidden = "<>\"|?*";
    std::size_t pos = 0;
    // The last segment sets pos to size + 1, which ends the loop.
    while (pos <= rel.size()) {
        std::size_t slash = std::min(rel.find('/', pos), rel.size());
        std::string_view segment = rel.substr(pos, slash - pos);
        pos = slash + 1;
        if (segment.find_first_of(forbidden) != std::string_view::npos)
            return "the name holds a character that Windows does not allow in file names";
        if (!segment.empty() && (segment.back() == '.' || segment.back() == ' '))
            return "the name ends in a dot or a blank, which Windows drops";
        if (isDeviceName(segment)) return "the name is a Windows device name";
    }
    return std::nullopt;
}

}  // namespace runegate
