#pragma once
// A small TCP socket for the test server and the tests' own raw clients: POSIX sockets on
// Linux, Winsock2 on Windows, with the differences kept in socket.cpp. Sockets are
// non-blocking and every wait takes a bound, so that code built on them can notice a stop
// request instead of hanging in accept, recv or send (Wine does not reliably wake a blocked
// call when another thread shuts the socket down).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace runegate::testing {

class Socket {
public:
#ifdef _WIN32
    using Native = std::uintptr_t;  // SOCKET, without pulling <winsock2.h> into every test
#else
    using Native = int;
#endif
    // Done: some bytes moved. WouldBlock: nothing yet, wait and retry. Closed: the peer is
    // gone, the socket was shut down, or it failed; nothing more will move.
    enum class Io { Done, WouldBlock, Closed };

    Socket() = default;
    ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Listens on 127.0.0.1 on a port the system picks; throws std::runtime_error on failure.
    static Socket listenLoopback();
    // Connects to 127.0.0.1:port; throws std::runtime_error on failure.
    static Socket connectLoopback(int port);

    bool valid() const { return s_ != kInvalid; }
    int localPort() const;
    // A pending connection, or an invalid Socket when there is none.
    Socket accept() const;

    // True when the socket is ready (or has failed, which the next call then reports);
    // false when max passed first.
    bool waitReadable(std::chrono::milliseconds max) const;
    bool waitWritable(std::chrono::milliseconds max) const;

    Io receive(std::span<char> into, std::size_t& got);
    Io sendSome(std::string_view bytes, std::size_t& sent);

    // Ends both directions without releasing the handle, so it is safe while another thread
    // is using the socket; the handle itself is closed by the destructor.
    void shutdownBoth();

private:
    static constexpr Native kInvalid = static_cast<Native>(-1);
    explicit Socket(Native s) : s_(s) {}
    void close();

    Native s_ = kInvalid;
};

}  // namespace runegate::testing
