#include "core/engine/log/log_scrub.h"

#include <cctype>

namespace runegate {

namespace {

// Where an address that starts at `from` ends: at a blank, a quote, an angle bracket, or a
// ": " (as in "<url>: HTTP 404"), which no address holds.
std::size_t addressEnd(std::string_view text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>') return i;
        if (c == ':' && (i + 1 == text.size() || text[i + 1] == ' ')) return i;
    }
    return text.size();
}

std::string scrubAddress(std::string_view address) {
    std::size_t scheme = address.find("://") + 3;
    std::size_t hostEnd = std::min(address.find_first_of("/?#", scheme), address.size());
    std::size_t at = address.substr(0, hostEnd).rfind('@');
    std::string out(address.substr(0, scheme));
    std::size_t rest = at == std::string_view::npos || at < scheme ? scheme : at + 1;
    std::size_t query = address.find('?', rest);
    out += address.substr(rest, query == std::string_view::npos ? std::string_view::npos : query - rest);
    if (query != std::string_view::npos) out += "?...";
    return out;
}

std::size_t nextAddress(std::string_view text, std::size_t from) {
    std::size_t http = text.find("http://", from);
    std::size_t https = text.find("https://", from);
    return std::min(http, https);
}

}  // namespace

std::string scrubSecrets(std::string_view text) {
    std::string out;
    std::size_t done = 0;
    for (std::size_t start = nextAddress(text, 0); start != std::string_view::npos; start = nextAddress(text, done)) {
        std::size_t end = addressEnd(text, start);
        out += text.substr(done, start - done);
        out += scrubAddress(text.substr(start, end - start));
        done = end;
    }
    out += text.substr(done);
    return out;
}

}  // namespace runegate
