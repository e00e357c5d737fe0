/*
 * Checks the form of typed addresses by their text alone, with no name lookup or connection.
 */
#include "tools/mkupdate/value_checks.h"

#include <algorithm>
#include <charconv>

namespace runegate::mkupdate {

bool isHostPort(std::string_view text) {
    // The last colon divides, so "[::1]:7171" gives "[::1]" and "7171"; the brackets come off
    // below, and a host with colons but no brackets is refused.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view host = text.substr(0, colon), port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string_view::npos) return false;
    const bool plain = std::none_of(host.begin(), host.end(), [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || c == '[' || c == ']' || c == '/';
    });
    int n = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), n);
    // end must reach the end of the text, or "80x" would pass as 80.
    const bool goodPort = ec == std::errc() && end == port.data() + port.size() && n >= 1 && n <= 65535;
    return !host.empty() && plain && goodPort;
}

bool isWebAddress(std::string_view text) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (text.starts_with(scheme) && text.size() > scheme.size()) return true;
    }
    return false;
}

}  // namespace runegate::mkupdate
