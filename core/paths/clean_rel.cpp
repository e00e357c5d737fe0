#include "core/paths/paths.h"

#include <algorithm>
#include <vector>

namespace runegate {

namespace {

// Lexical clean of a rooted "/"-separated path: repeated "/" collapse, "." elements go,
// ".." removes the element before it (and is dropped at the root), no trailing "/".
std::string cleanRooted(std::string_view path) {
    std::vector<std::string_view> elements;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = std::min(path.find('/', pos), path.size());
        std::string_view element = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (element.empty() || element == ".") continue;
        if (element == "..") {
            if (!elements.empty()) elements.pop_back();
            continue;
        }
        elements.push_back(element);
    }
    std::string out = "/";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) out += '/';
        out += elements[i];
    }
    return out;
}

}  // namespace

std::optional<std::string> CleanRel(std::string_view path) {
    std::string s(path);
    std::replace(s.begin(), s.end(), '\\', '/');

    std::string r = cleanRooted("/" + s).substr(1);
    if (r.empty() || r == "." || r.starts_with("..") || r.find(':') != std::string::npos) {
        return std::nullopt;
    }
    // A NUL would end the path early at the system (naming another file); no control
    // character belongs in a file name.
    if (std::any_of(r.begin(), r.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) return std::nullopt;
    // Only paths that are canonical already are accepted: repairing one would let two
    // spellings name the same cache entry and download.
    if (r != s) return std::nullopt;
    return r;
}

}  // namespace runegate
