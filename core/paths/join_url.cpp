#include "core/paths/url.h"

namespace runegate {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// The scheme test is byte-exact: "HTTPS://..." is a relative reference and gets escaped.
bool isAbsolute(std::string_view reference) {
    return reference.starts_with("http://") || reference.starts_with("https://");
}

}  // namespace

std::string escapeSeg(std::string_view segment) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(segment.size());
    for (char ch : segment) {
        auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string JoinURL(std::string_view base, std::string_view reference) {
    if (isAbsolute(reference)) return std::string(reference);

    std::string out(base);
    if (out.empty() || out.back() != '/') out += '/';
    // Segments are escaped one by one so that the reference's own "/" survive; empty
    // segments (leading, trailing or doubled "/") stay where they are.
    std::size_t pos = 0;
    for (;;) {
        std::size_t slash = reference.find('/', pos);
        out += escapeSeg(reference.substr(pos, slash - pos));
        if (slash == std::string_view::npos) break;
        out += '/';
        pos = slash + 1;
    }
    return out;
}

}  // namespace runegate
