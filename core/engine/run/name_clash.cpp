#include "core/engine/run/name_clash.h"

#include <unordered_map>

#include "core/platform/fs.h"

namespace runegate {

namespace {

// Equal for any two names that sameFileName may take for one file, on either system. Windows
// compares UTF-16 code units after upper-casing each, so the key has one character per code
// unit: an ASCII character in lower case, or '*' for one outside ASCII and for 'i' and 's',
// which are the upper case of letters outside ASCII too (dotless i, long s).
std::string lookAlikeKey(const std::string& name) {
    std::string key;
    key.reserve(name.size());
    for (unsigned char c : name) {
        if (c >= 0xF0) key += "**";  // four bytes: two code units
        else if (c >= 0xC0) key += '*';
        else if (c >= 0x80) continue;  // the rest of a character already counted
        else if (c >= 'A' && c <= 'Z') key += static_cast<char>(c - 'A' + 'a');
        else key += c;
    }
    for (char& c : key)
        if (c == 'i' || c == 's') c = '*';
    return key;
}

}  // namespace

std::vector<bool> namesAlone(const std::vector<std::string>& names) {
    std::unordered_map<std::string, std::vector<std::size_t>> alike;
    for (std::size_t i = 0; i < names.size(); ++i) alike[lookAlikeKey(names[i])].push_back(i);
    std::vector<bool> alone(names.size(), true);
    for (const auto& [key, group] : alike) {
        for (std::size_t a = 0; a < group.size(); ++a)
            for (std::size_t b = a + 1; b < group.size(); ++b)
                if (sameFileName(names[group[a]], names[group[b]])) alone[group[a]] = alone[group[b]] = false;
    }
    return alone;
}

}  // namespace runegate
