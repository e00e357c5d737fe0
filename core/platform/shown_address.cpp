#include "core/platform/shown_address.h"

#include <cctype>

namespace runegate {

namespace {

// The length of a leading "<scheme>://" (a letter, then letters, digits, "+", "-" or "."), or 0
// when the address has none.
std::size_t schemeLength(std::string_view address) {
    auto schemeChar = [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; };
    if (address.empty() || !std::isalpha(static_cast<unsigned char>(address[0]))) return 0;
    std::size_t i = 1;
    while (i < address.size() && schemeChar(static_cast<unsigned char>(address[i]))) ++i;
    return address.substr(i).starts_with("://") ? i + 3 : 0;
}

}  // namespace

std::string shownAddress(std::string_view address) {
    const std::size_t scheme = schemeLength(address);
    std::string out(address.substr(0, scheme));
    std::string_view rest = address.substr(scheme);
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        // A "?" before the last "@" begins a query that holds it, or lies in a password.
        if (rest.find('?') < at) return out + "...";
        if (at > rest.find_first_of("/#")) out += "...@";  // past the host: more than user information
        rest.remove_prefix(at + 1);
    }
    const std::size_t query = rest.find('?');
    out += rest.substr(0, query);
    if (query != std::string_view::npos) out += "?...";
    return out;
}

}  // namespace runegate
