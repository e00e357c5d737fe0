#include "cmd/Runegate/win32/tcp_probe.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <map>
#include <vector>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace runegate {

namespace {

using Clock = std::chrono::steady_clock;

struct HostPort {
    std::string host;
    std::string port;
};

// "host:port" or "[v6 address]:port"; nothing when the port is missing.
std::optional<HostPort> splitAddress(const std::string& address) {
    auto colon = address.rfind(':');
    if (colon == std::string::npos || colon + 1 == address.size()) return std::nullopt;
    std::string host = address.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string::npos) return std::nullopt;
    return HostPort{host, address.substr(colon + 1)};
}

struct AddrInfoFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// A name lookup in flight, shared by every probe of the same address.
struct Lookup {
    std::mutex mu;
    std::condition_variable done;
    bool finished = false;
    std::shared_ptr<addrinfo> list;  // shared: a later probe may read it while another still does
};

// The system resolver can't be interrupted, so it runs on a thread of its own that is left
// behind when it takes longer than the caller may wait. A later probe of the same address
// waits for that lookup rather than start another, so a lookup that never returns leaves one
// thread per server behind, not one per probe.
std::shared_ptr<Lookup> startLookup(const HostPort& target) {
    static std::mutex mu;
    static std::map<std::string, std::shared_ptr<Lookup>> inFlight;
    const std::string key = target.host + "\n" + target.port;
    std::lock_guard lock(mu);
    auto& lookup = inFlight[key];
    if (lookup) {
        std::lock_guard state(lookup->mu);
        if (!lookup->finished) return lookup;
    }
    lookup = std::make_shared<Lookup>();
    std::thread([lookup, target] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        addrinfo* found = nullptr;
        std::shared_ptr<addrinfo> list(getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found) == 0 ? found : nullptr,
                                       AddrInfoFree{});
        std::lock_guard state(lookup->mu);
        lookup->list = std::move(list);
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    return lookup;
}

// The lookup's addresses, once it has finished; nothing when the deadline came first.
std::shared_ptr<addrinfo> awaitLookup(Lookup& lookup, Clock::time_point deadline) {
    std::unique_lock lock(lookup.mu);
    if (!lookup.done.wait_until(lock, deadline, [&] { return lookup.finished; })) return nullptr;
    return lookup.list;
}

class OwnedSocket {
public:
    explicit OwnedSocket(SOCKET s) : s_(s) {}
    OwnedSocket(OwnedSocket&& other) noexcept : s_(std::exchange(other.s_, INVALID_SOCKET)) {}
    OwnedSocket& operator=(OwnedSocket&& other) noexcept {
        std::swap(s_, other.s_);
        return *this;
    }
    ~OwnedSocket() {
        if (s_ != INVALID_SOCKET) closesocket(s_);
    }
    SOCKET get() const { return s_; }

private:
    SOCKET s_;
};

// A non-blocking connect under way; nothing when it failed at once.
std::optional<OwnedSocket> startConnect(const addrinfo& address) {
    SOCKET s = socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (s == INVALID_SOCKET) return std::nullopt;
    OwnedSocket owned(s);
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return std::nullopt;
    if (connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0 && WSAGetLastError() != WSAEWOULDBLOCK)
        return std::nullopt;
    return owned;
}

bool connected(SOCKET s) {
    int error = 0;
    int length = sizeof error;
    return getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 && error == 0;
}

}  // namespace

bool anyConnects(const addrinfo* list, Clock::time_point deadline) {
    std::vector<OwnedSocket> pending;
    for (const addrinfo* a = list; a != nullptr && pending.size() < FD_SETSIZE; a = a->ai_next)
        if (auto s = startConnect(*a)) pending.push_back(std::move(*s));
    while (!pending.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        timeval limit{static_cast<long>(left.count() / 1000000), static_cast<long>(left.count() % 1000000)};
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        for (const auto& s : pending) {
            FD_SET(s.get(), &writable);
            FD_SET(s.get(), &failed);
        }
        if (select(0, nullptr, &writable, &failed, &limit) <= 0) return false;
        // Those that answered either connected or failed; a failed one leaves the rest waiting.
        for (auto it = pending.begin(); it != pending.end();) {
            SOCKET s = it->get();
            if (FD_ISSET(s, &writable) && connected(s)) return true;
            if (FD_ISSET(s, &writable) || FD_ISSET(s, &failed)) it = pending.erase(it);
            else ++it;
        }
    }
    return false;
}

namespace {

void startWinsock() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

}  // namespace

std::int64_t ping(const std::string& address) {
    if (address.empty()) return 0;
    auto target = splitAddress(address);
    if (!target) return 2;
    startWinsock();
    auto deadline = Clock::now() + std::chrono::seconds(3);
    auto list = awaitLookup(*startLookup(*target), deadline);
    return anyConnects(list.get(), deadline) ? 1 : 2;
}

}  // namespace runegate
