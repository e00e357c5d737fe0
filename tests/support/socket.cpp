/*
 * Gives tests TCP sockets on the loopback address that behave alike on Winsock and POSIX. Small
 * helpers hide each platform's calls, and the Socket methods are written against them.
 * listenLoopback and connectLoopback throw on failure, whereas accept, receive and sendSome report
 * through what they return. The sockets are non-blocking, so a caller that gets WouldBlock waits
 * with waitReadable or waitWritable and then tries again.
 */
#include "support/socket.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace runegate::testing {

namespace {

#ifdef _WIN32
SOCKET native(Socket::Native s) { return static_cast<SOCKET>(s); }

int lastError() { return WSAGetLastError(); }
bool wouldBlock(int err) { return err == WSAEWOULDBLOCK; }

// Winsock must be started once per process before the first socket call.
void startNetworking() {
    // A local static is initialised once even when threads race here; if the initialiser throws,
    // the next call runs it again.
    static const bool started = [] {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
        return true;
    }();
    (void)started;
}

void closeNative(Socket::Native s) { ::closesocket(native(s)); }

bool makeNonBlocking(Socket::Native s) {
    u_long on = 1;
    return ::ioctlsocket(native(s), FIONBIO, &on) == 0;
}

// select() rather than WSAPoll: it is the call Wine implements most faithfully.
bool waitFor(Socket::Native s, bool forWrite, std::chrono::milliseconds max) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(native(s), &set);
    // Winsock reports a failed connection attempt in the exception set, so that set is watched as
    // well.
    fd_set failed = set;
    // Split into seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
    timeval tv{static_cast<long>(max.count() / 1000), static_cast<long>(max.count() % 1000) * 1000};
    // Winsock ignores the first argument. Only a timeout gives 0; an error counts as ready, so the
    // caller's next socket call meets it.
    int r = ::select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, &failed, &tv);
    return r != 0;
}
#else
int native(Socket::Native s) { return s; }

int lastError() { return errno; }
// EINTR counts as would-block, so an interrupted call is tried again instead of being taken for a
// closed connection.
bool wouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

void startNetworking() {}

void closeNative(Socket::Native s) { ::close(s); }

bool makeNonBlocking(Socket::Native s) {
    int flags = ::fcntl(s, F_GETFL, 0);
    return flags >= 0 && ::fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}

// poll() rather than select(): descriptors above FD_SETSIZE are common in a long test run.
bool waitFor(Socket::Native s, bool forWrite, std::chrono::milliseconds max) {
    pollfd p{s, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    int r = ::poll(&p, 1, static_cast<int>(max.count()));
    // A timeout or an interrupting signal gives false, possibly before max has passed. Other
    // errors give true, so the next receive or send reports them.
    return r > 0 || (r < 0 && errno != EINTR);
}
#endif

// The error code is read before the throw unwinds the caller's Socket, whose closing could
// overwrite it.
[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + " failed (error " + std::to_string(lastError()) + ")");
}

// Winsock counts bytes in an int; larger requests are split by the callers' loops.
constexpr std::size_t kMaxIo = std::size_t{1} << 30;

sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<unsigned short>(port));
    return addr;
}

}  // namespace

Socket::~Socket() { close(); }

Socket::Socket(Socket&& other) noexcept : s_(std::exchange(other.s_, kInvalid)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        // The source is left with kInvalid, so one descriptor never has two owners and is closed
        // once.
        s_ = std::exchange(other.s_, kInvalid);
    }
    return *this;
}

void Socket::close() {
    // s_ is already invalid when the descriptor is closed, which makes a repeated close, or the
    // destructor after it, do nothing.
    if (valid()) closeNative(std::exchange(s_, kInvalid));
}

Socket Socket::listenLoopback() {
    startNetworking();
    Socket s(static_cast<Native>(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)));
    if (!s.valid()) fail("socket");
    // Port 0 lets the system pick a free port, which localPort then reads back.
    sockaddr_in addr = loopback(0);
    if (::bind(native(s.s_), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("bind");
    if (::listen(native(s.s_), SOMAXCONN) != 0) fail("listen");
    // Non-blocking mode makes accept return at once when no connection is pending.
    if (!makeNonBlocking(s.s_)) fail("making the listening socket non-blocking");
    return s;
}

Socket Socket::connectLoopback(int port) {
    startNetworking();
    Socket s(static_cast<Native>(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)));
    if (!s.valid()) fail("socket");
    sockaddr_in addr = loopback(port);
    // A blocking connect: on loopback it completes at once or is refused at once.
    if (::connect(native(s.s_), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("connect");
    if (!makeNonBlocking(s.s_)) fail("making the socket non-blocking");
    return s;
}

int Socket::localPort() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(native(s_), reinterpret_cast<sockaddr*>(&addr), &len) != 0) fail("getsockname");
    return ntohs(addr.sin_port);
}

Socket Socket::accept() const {
    // An invalid Socket comes back both when nobody is waiting and when the call fails; the two
    // are not told apart.
    Socket s(static_cast<Native>(::accept(native(s_), nullptr, nullptr)));
    // Accepted sockets inherit non-blocking mode on Windows but not on Linux; set it on both.
    if (s.valid() && !makeNonBlocking(s.s_)) return Socket();
    return s;
}

bool Socket::waitReadable(std::chrono::milliseconds max) const { return waitFor(s_, false, max); }

bool Socket::waitWritable(std::chrono::milliseconds max) const { return waitFor(s_, true, max); }

Socket::Io Socket::receive(std::span<char> into, std::size_t& got) {
    got = 0;
    auto n = ::recv(native(s_), into.data(), static_cast<int>(std::min(into.size(), kMaxIo)), 0);
    if (n > 0) {
        got = static_cast<std::size_t>(n);
        return Io::Done;
    }
    // A result of 0 is the peer's orderly end of stream and falls through to Closed, as do real
    // errors such as a reset.
    if (n < 0 && wouldBlock(lastError())) return Io::WouldBlock;
    return Io::Closed;
}

Socket::Io Socket::sendSome(std::string_view bytes, std::size_t& sent) {
    sent = 0;
#ifdef _WIN32
    const int flags = 0;
#else
    // A peer that has gone away must fail the call, not raise SIGPIPE and end the tests.
    const int flags = MSG_NOSIGNAL;
#endif
    // The system may take fewer bytes than offered: if 1000 of 5000 are taken, sent is 1000 with
    // Done, and the caller must offer the remaining 4000 again.
    auto n = ::send(native(s_), bytes.data(), static_cast<int>(std::min(bytes.size(), kMaxIo)), flags);
    if (n >= 0) {
        sent = static_cast<std::size_t>(n);
        return Io::Done;
    }
    return wouldBlock(lastError()) ? Io::WouldBlock : Io::Closed;
}

// Ends both directions but keeps the descriptor, which still belongs to this object until close.
void Socket::shutdownBoth() {
#ifdef _WIN32
    if (valid()) ::shutdown(native(s_), SD_BOTH);
#else
    if (valid()) ::shutdown(s_, SHUT_RDWR);
#endif
}

}  // namespace runegate::testing
