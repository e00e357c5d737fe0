/*
 * Finds out whether a server accepts connections by opening one and closing it without sending
 * anything. ping splits the address, resolves the host and tries the resolved addresses in order
 * until one connects. A single deadline covers all these steps, so a slow lookup leaves less time
 * for connecting. The calling thread is blocked meanwhile.
 */
#include "cmd/Runegate/main/ping.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace runegate {

namespace {

using Clock = std::chrono::steady_clock;

struct HostPort {
    std::string host;
    std::string port;
};

// "host:port" or "[v6 address]:port"; nothing when the port is missing.
std::optional<HostPort> splitAddress(const std::string& address) {
    // The last colon starts the port: "[::1]:7777" gives host "::1" and port "7777". A bare
    // "::1:7777" is refused below, because its port can't be told from the address.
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
using AddrList = std::unique_ptr<addrinfo, AddrInfoFree>;

// The system resolver can't be interrupted, so it runs on a thread of its own that is
// left behind when it takes longer than the caller may wait.
AddrList resolve(const HostPort& target, Clock::time_point deadline) {
    // Owned jointly by the caller and the detached thread. When the caller gives up at the
    // deadline, the thread can still store its result here, and whichever lets go last frees the
    // list.
    struct Shared {
        std::mutex mu;
        std::condition_variable done;
        bool finished = false;
        AddrList list;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, target] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        addrinfo* found = nullptr;
        // The lookup runs before the lock is taken; a mutex held through it would keep the caller
        // from returning at the deadline.
        AddrList list(getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found) == 0 ? found : nullptr);
        std::lock_guard lock(shared->mu);
        shared->list = std::move(list);
        shared->finished = true;
        shared->done.notify_all();
    }).detach();

    std::unique_lock lock(shared->mu);
    // The flag is tested before waiting, so a result that arrives earlier than the wait isn't
    // missed, and a spurious wake-up isn't taken for one.
    if (!shared->done.wait_until(lock, deadline, [&] { return shared->finished; })) return nullptr;
    return std::move(shared->list);
}

struct SocketCloser {
    SOCKET s;
    ~SocketCloser() { closesocket(s); }
};

bool connectsBefore(const addrinfo& address, Clock::time_point deadline) {
    SOCKET s = socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (s == INVALID_SOCKET) return false;
    SocketCloser closer{s};
    // In non-blocking mode connect returns at once and select limits the wait; a blocking connect
    // would last as long as the system's own timeout.
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return false;
    if (connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) return true;
    if (WSAGetLastError() != WSAEWOULDBLOCK) return false;

    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    // An earlier address may have used up the time, and a negative timeout would be invalid for
    // select.
    if (left.count() <= 0) return false;
    timeval limit{static_cast<long>(left.count() / 1000000), static_cast<long>(left.count() % 1000000)};
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    // Windows reports a failed connect through this set, so a refusal ends the wait early instead
    // of using up the rest of the time.
    FD_SET(s, &failed);
    if (select(0, nullptr, &writable, &failed, &limit) <= 0 || !FD_ISSET(s, &writable)) return false;
    int error = 0;
    int length = sizeof error;
    return getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 && error == 0;
}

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
    AddrList list = resolve(*target, deadline);
    for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
        if (connectsBefore(*a, deadline)) return 1;
    }
    return 2;
}

}  // namespace runegate
