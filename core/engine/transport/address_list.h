#pragma once
// The addresses that serve one update folder, the main one first, and where the next request
// goes first: the first address that has not failed as a host since the list was made. Shared
// between the download threads and the bodies of the responses they read.

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace runegate {

class AddressList {
public:
    // main first, then the others in order; repeats and others that are no web address
    // (isHttpAddress) are dropped. first: where requests start, as another list of the same
    // first addresses found it.
    AddressList(const std::string& main, const std::vector<std::string>& others, std::size_t first = 0);

    const std::vector<std::string>& addresses() const { return addresses_; }
    // The index of the address a request tries first.
    std::size_t first() const { return first_.load(); }
    // The address at index failed as a host: requests that would start there start at the
    // next one from now on. A failure of an address already passed changes nothing.
    void failed(std::size_t index);

private:
    std::vector<std::string> addresses_;
    std::atomic<std::size_t> first_{0};
};

// Whether text starts "http://" or "https://": an address the HTTP client can ask.
bool isHttpAddress(std::string_view text);

// The addresses named by the text: separated by blanks or commas, each starting "http://" or
// "https://"; anything else is left out.
std::vector<std::string> parseAddresses(std::string_view text);
// What parseAddresses leaves out of the text: the words that are no web address, in order.
std::vector<std::string> unusableAddresses(std::string_view text);

}  // namespace runegate
