// JoinURL: an absolute reference comes back unchanged; a relative one follows the base
// (and one "/") as unreserved bytes, "/" and "%XX" only, and decodes back to itself.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/paths/url.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int upperHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower-case digits are not produced
}

// Undoes the escaping, failing on any byte that escaping can't have produced.
void checkEscapedAndDecode(std::string_view escaped, std::string& decoded) {
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        char c = escaped[i];
        if (c == '%') {
            check(i + 2 < escaped.size());
            int high = upperHexValue(escaped[i + 1]);
            int low = upperHexValue(escaped[i + 2]);
            check(high >= 0 && low >= 0);
            char plain = static_cast<char>(high * 16 + low);
            check(!isUnreserved(plain) && plain != '/');  // those are never escaped
            decoded += plain;
            i += 2;
        } else {
            check(isUnreserved(c) || c == '/');
            decoded += c;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::size_t baseLength = data[0] % (rest.size() + 1);
    std::string_view base = rest.substr(0, baseLength);
    std::string_view reference = rest.substr(baseLength);

    std::string url = runegate::JoinURL(base, reference);
    if (reference.starts_with("http://") || reference.starts_with("https://")) {
        check(url == reference);
        return 0;
    }
    check(url.starts_with(base));
    std::size_t joined = base.size();
    if (base.empty() || base.back() != '/') {
        check(url.size() > joined && url[joined] == '/');
        ++joined;
    }
    std::string decoded;
    checkEscapedAndDecode(std::string_view(url).substr(joined), decoded);
    check(decoded == reference);
    return 0;
}
