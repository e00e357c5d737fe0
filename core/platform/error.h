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

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

// text cut to at most max bytes (never inside a UTF-8 character) with "..." after a cut:
// outside input quoted in an error text must not make the text itself huge.
std::string clipped(std::string_view text, std::size_t max = 256);

inline std::unexpected<Error> fail(std::string text) {
    return std::unexpected(Error(std::move(text)));
}
inline std::unexpected<Error> fail(Error error) {
    return std::unexpected(std::move(error));
}

}  // namespace runegate
