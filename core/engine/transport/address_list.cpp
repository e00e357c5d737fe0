#include "core/engine/transport/address_list.h"

#include <algorithm>

namespace runegate {

namespace {

// The words of text, separated by blanks or commas, that are (or are not) web addresses.
std::vector<std::string> wordsThatAre(std::string_view text, bool web) {
    std::vector<std::string> found;
    const std::string_view separators = " \t,";
    std::size_t at = 0;
    while ((at = text.find_first_not_of(separators, at)) != std::string_view::npos) {
        std::size_t end = std::min(text.find_first_of(separators, at), text.size());
        std::string_view word = text.substr(at, end - at);
        if (isHttpAddress(word) == web) found.emplace_back(word);
        at = end;
    }
    return found;
}

}  // namespace

// A scheme is a scheme in any case (HTTP://, Https://): the HTTP clients take them alike.
bool isHttpAddress(std::string_view text) {
    auto startsWith = [&](std::string_view scheme) {
        return text.size() >= scheme.size() &&
               std::ranges::equal(text.substr(0, scheme.size()), scheme, [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == b;
               });
    };
    return startsWith("http://") || startsWith("https://");
}

AddressList::AddressList(const std::string& main, const std::vector<std::string>& others, std::size_t first) {
    addresses_.push_back(main);
    for (const std::string& address : others) {
        if (isHttpAddress(address) && std::ranges::find(addresses_, address) == addresses_.end())
            addresses_.push_back(address);
    }
    first_ = first < addresses_.size() ? first : 0;
}

void AddressList::failed(std::size_t index) {
    // Only the thread that sees index still first moves it on, once: several transfers
    // failing at the same address skip one address, not one each.
    std::size_t expected = index;
    first_.compare_exchange_strong(expected, (index + 1) % addresses_.size());
}

std::vector<std::string> parseAddresses(std::string_view text) { return wordsThatAre(text, true); }

std::vector<std::string> unusableAddresses(std::string_view text) { return wordsThatAre(text, false); }

}  // namespace runegate
