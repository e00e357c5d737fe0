#include "core/engine/log/log_scrub.h"

#include <algorithm>
#include <cctype>

#include "core/platform/shown_address.h"

namespace runegate {

namespace {

// Where an address that starts at `from` ends: at a blank, a quote, an angle bracket, or a
// ": " (as in "<url>: HTTP 404").
std::size_t addressEnd(std::string_view text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>') return i;
        if (c == ':' && (i + 1 == text.size() || text[i + 1] == ' ')) return i;
    }
    return text.size();
}

// Where word appears in text from `from` on, letter case ignored.
std::size_t findIgnoringCase(std::string_view text, std::string_view word, std::size_t from) {
    auto same = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; };
    auto at = std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(),
                          word.begin(), word.end(), same);
    return at == text.end() ? std::string_view::npos : static_cast<std::size_t>(at - text.begin());
}

std::size_t nextAddress(std::string_view text, std::size_t from) {
    return std::min(findIgnoringCase(text, "http://", from), findIgnoringCase(text, "https://", from));
}

}  // namespace

std::string scrubSecrets(std::string_view text) {
    std::string out;
    std::size_t done = 0;
    for (std::size_t start = nextAddress(text, 0); start != std::string_view::npos; start = nextAddress(text, done)) {
        std::size_t end = addressEnd(text, start);
        out += text.substr(done, start - done);
        out += shownAddress(text.substr(start, end - start));
        done = end;
    }
    out += text.substr(done);
    return out;
}

}  // namespace runegate
