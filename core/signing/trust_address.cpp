/*
 * Reduces a URL to one form for comparing, so that different spellings of an address give the same
 * text. For http and https it lowers the case of scheme and authority, drops the default port,
 * writes https and completes the path with a slash; other text only has its odd bytes encoded.
 */
#include "core/signing/trust_address.h"

#include <algorithm>
#include <cctype>

namespace runegate {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 0x7F may be.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string encodeOdd(std::string_view text) {
    constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Printable ASCII passes, '%' included, so text already encoded isn't encoded twice; a
        // space becomes %20.
        if (c > 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

}  // namespace

std::string trustAddress(std::string_view url) {
    auto schemeEnd = url.find("://");
    std::string scheme = schemeEnd == std::string_view::npos ? "" : lower(url.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") return encodeOdd(url);
    std::string_view rest = url.substr(schemeEnd + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    std::string path(rest.substr(authority.size()));
    std::string host = lower(authority);
    std::string_view defaultPort = scheme == "http" ? ":80" : ":443";
    // The port is matched against the scheme as given: http with :80 loses it, http with :443
    // keeps it although the result says https.
    if (host.ends_with(defaultPort)) host.resize(host.size() - defaultPort.size());
    // An authority followed directly by a query leaves "?a" here, which becomes "/?a".
    if (path.empty() || path.front() != '/') path.insert(0, "/");
    // A slash added after a query or fragment would change its value, so only a bare path gets
    // one.
    if (path.find_first_of("?#") == std::string::npos && !path.ends_with('/')) path += '/';
    return encodeOdd("https://" + host + path);
}

}  // namespace runegate
