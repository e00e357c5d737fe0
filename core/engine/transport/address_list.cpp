#include "core/engine/transport/address_list.h"

#include <algorithm>

namespace runegate {

namespace {

bool isWebAddress(std::string_view text) { return text.starts_with("http://") || text.starts_with("https://"); }

}  // namespace

AddressList::AddressList(const std::string& main, const std::vector<std::string>& others, std::size_t first) {
    addresses_.push_back(main);
    for (const std::string& address : others) {
        if (!address.empty() && std::ranges::find(addresses_, address) == addresses_.end()) addresses_.push_back(address);
    }
    first_ = first < addresses_.size() ? first : 0;
}

void AddressList::failed(std::size_t index) {
    // Only the thread that sees index still first moves it on, once: several transfers
    // failing at the same address skip one address, not one each.
    std::size_t expected = index;
    first_.compare_exchange_strong(expected, (index + 1) % addresses_.size());
}

std::vector<std::string> parseAddresses(std::string_view text) {
    std::vector<std::string> found;
    const std::string_view separators = " \t,";
    std::size_t at = 0;
    while ((at = text.find_first_not_of(separators, at)) != std::string_view::npos) {
        std::size_t end = std::min(text.find_first_of(separators, at), text.size());
        std::string_view word = text.substr(at, end - at);
        if (isWebAddress(word)) found.emplace_back(word);
        at = end;
    }
    return found;
}

}  // namespace runegate
