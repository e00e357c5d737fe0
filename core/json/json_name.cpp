/*
 * Walks name letter by letter while at advances through key by one byte, or by the two or three
 * bytes of a non-ASCII letter that folds to ASCII.
 */
#include "core/json/json_name.h"

namespace runegate::json {

namespace {

constexpr std::string_view kLongS = "\xC5\xBF";       // U+017F in UTF-8
constexpr std::string_view kKelvin = "\xE2\x84\xAA";  // U+212A in UTF-8

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool sameMemberName(std::string_view key, std::string_view name) {
    std::size_t at = 0;
    for (char c : name) {
        char want = asciiLower(c);
        if (at < key.size() && asciiLower(key[at]) == want) {
            ++at;
        } else if (want == 's' && key.substr(at, kLongS.size()) == kLongS) {
            at += kLongS.size();
        } else if (want == 'k' && key.substr(at, kKelvin.size()) == kKelvin) {
            at += kKelvin.size();
        } else {
            return false;
        }
    }
    // Leftover bytes mean no match: "sizes" is not "size".
    return at == key.size();
}

}  // namespace runegate::json
