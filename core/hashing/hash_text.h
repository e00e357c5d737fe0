#pragma once
// A content hash as the documents write it. Almost always a SHA-256 in 64 lower-case
// hexadecimal characters, which is held as its 32 bytes; any other text (the documents allow
// it, and it can never be a file's SHA-256) is held as it is. Either way it compares, prints
// and encodes exactly as the text it was made from, so keeping it this way changes nothing
// that reads or writes it.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace runegate {

class HashText {
public:
    HashText() = default;
    HashText(std::string_view text);
    HashText(const std::string& text) : HashText(std::string_view(text)) {}
    HashText(const char* text) : HashText(std::string_view(text)) {}

    // The length of the text: 64 for a SHA-256.
    std::size_t size() const { return isDigest_ ? 64 : other_.size(); }
    std::string text() const;
    void appendTo(std::string& out) const;

    bool operator==(const HashText&) const = default;
    bool operator==(std::string_view text) const;
    bool operator==(const std::string& text) const { return *this == std::string_view(text); }
    bool operator==(const char* text) const { return *this == std::string_view(text); }

private:
    std::array<std::uint8_t, 32> digest_{};  // when isDigest_
    std::string other_;                      // the text, when not a SHA-256 in lower-case hex
    bool isDigest_ = false;
};

std::ostream& operator<<(std::ostream& out, const HashText& hash);

}  // namespace runegate
