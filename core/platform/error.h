#pragma once
// Failures as values. An Error carries its text and, when it wraps another, that cause.
// Every Error made by the constructor is a distinct value, so a sentinel created once
// (the "file in use" error) is recognised by identity anywhere in a chain with `is`.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace runegate {

class Error {
public:
    explicit Error(std::string text);

    // A new error whose text is prefix + cause's text, wrapping cause.
    static Error wrap(std::string prefix, const Error& cause);

    const std::string& text() const { return node_->text; }

    // True when this error, or any error it wraps, is the very value `target`.
    bool is(const Error& target) const;

private:
    struct Node {
        std::string text;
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
inline std::unexpected<Error> fail(std::string text) {
    return std::unexpected(Error(std::move(text)));
}
inline std::unexpected<Error> fail(Error error) {
    return std::unexpected(std::move(error));
}

}  // namespace runegate
