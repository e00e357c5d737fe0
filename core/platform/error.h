#pragma once
// Failures as values. An Error carries its text, its kind, its fault and, when it wraps
// another, that cause. Every Error made by the constructor is a distinct value, so a sentinel created once
// (the "file in use" error) is recognised by identity anywhere in a chain with `is`.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace runegate {

// What a failure says about trying again.
enum class ErrorKind {
    // The answer was definite (a 404, bytes that don't match, a document that won't decode):
    // the same request to another address would get it again.
    Definite,
    // The line or the host failed (no connection, a timeout, a cut transfer, a 5xx): worth
    // another try, here or at another address.
    Transient,
    // Nothing more in this run can help (a file in use, a refused document, a cancelled run).
    Final,
};

// What a failure comes down to, as far as a player can be told and act on it. The texts a
// player reads are made from it (http.h's clients and the file layer set it from what the
// system told them); the error's own text, with addresses, system paths and the HTTP
// client's words, is for the log.
enum class Fault {
    Unnamed,            // none of these: the error's text is the engine's own, plain words
    NoSuchServer,       // the server's name resolves to no address
    ConnectionRefused,  // nothing accepts a connection at that address and port
    NoAnswer,           // no answer, or no more bytes, in time
    ConnectionClosed,   // the connection closed or broke before the answer was whole
    ConnectionFailed,   // the connection failed another way
    NotFound,           // HTTP 404
    ServerUnwell,       // HTTP 5xx, 408 or 429: the server is busy or in trouble
    ServerRefused,      // another status than 200: the server won't hand it out
    BadAnswer,          // an answer that can't be used: too many redirects, a broken head, another range
    UnusableAddress,    // not an http:// or https:// address
    Untrusted,          // the server can't prove who it is: its certificate, a redirect to http://
    NotAnUpdateFolder,  // the address answers, but not with a manifest
    NoAccess,           // the system denies the access: a folder that can't be written
    FileSystem,         // a file operation failed another way
    DiskFull,           // the disk or the quota is full
    NoRoom,             // the update needs more room than is free
    FileInUse,          // a game file is held open by another program
};

class Error {
public:
    explicit Error(std::string text, ErrorKind kind = ErrorKind::Definite, Fault fault = Fault::Unnamed);

    // A new error whose text is prefix + cause's text, wrapping cause; of cause's kind and
    // fault unless others are given.
    static Error wrap(std::string prefix, const Error& cause);
    static Error wrap(std::string prefix, const Error& cause, ErrorKind kind);
    static Error wrap(std::string prefix, const Error& cause, ErrorKind kind, Fault fault);

    const std::string& text() const { return node_->text; }
    ErrorKind kind() const { return node_->kind; }
    Fault fault() const { return node_->fault; }

    // True when this error, or any error it wraps, is the very value `target`.
    bool is(const Error& target) const;

private:
    struct Node {
        std::string text;
        ErrorKind kind;
        Fault fault;
        std::shared_ptr<const Node> cause;
    };
    std::shared_ptr<const Node> node_;
};

// A value or the Error that stopped it. [[nodiscard]]: a call whose result is dropped unread
// is a compiler warning (an error in CI's builds); where ignoring it is the intent, say so
// with (void). Otherwise it is a std::expected in every way.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
public:
    using std::expected<T, Error>::expected;
    Result() = default;
    // What the monadic operations (and_then, transform, ...) give back.
    Result(std::expected<T, Error> other) : std::expected<T, Error>(std::move(other)) {}
};
using Status = Result<void>;

// text cut to at most max bytes (never inside a UTF-8 character) with "..." after a cut:
// outside input quoted in an error text must not make the text itself huge.
std::string clipped(std::string_view text, std::size_t max = 256);

// The one spelling for a failure: fail("text") makes a new error, fail(result.error()) passes
// one on, fail(Error::wrap("context: ", result.error())) passes one on with context.
inline std::unexpected<Error> fail(std::string text, ErrorKind kind = ErrorKind::Definite,
                                   Fault fault = Fault::Unnamed) {
    return std::unexpected(Error(std::move(text), kind, fault));
}
inline std::unexpected<Error> fail(Error error) {
    return std::unexpected(std::move(error));
}

}  // namespace runegate
