#pragma once
// Reads the tokens of a JSON document whose shape the caller knows, straight from its bytes:
// no lexer, no string per token, only the strings the caller keeps. The bytes may arrive in
// pieces (more() asks for the next one); all of them stay in text() for a caller that gives
// up on a shape it does not expect and hands the same bytes to the general decoder.
//
// Every function answers false for anything it does not read exactly as the general decoder
// would (a string escape it does not know, a number that is not a 64-bit integer, ...). A
// false never means the document is wrong, only that this reader does not take it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace runegate::json {

class Scanner {
public:
    // more appends the next piece of the document to its argument; false when there is none.
    using More = std::function<bool(std::string&)>;

    explicit Scanner(std::string_view whole);
    explicit Scanner(More more);

    // Every byte taken in so far, and how many of them have been read.
    const std::string& text() const { return owned_; }
    std::string_view bytes() const { return view_; }
    std::size_t at() const { return at_; }
    bool atEnd();

    void skipSpace();
    // The byte c, white space before it skipped.
    bool take(char c);
    // One of the two bytes, white space before it skipped; which one in took.
    bool takeEither(char a, char b, char& took);
    // Exactly these bytes next (no white space skipped, nor by the two below).
    bool literal(std::string_view bytes);
    // A string; its text in out (replaced). plain: no escape and nothing that the cache file's
    // writer would escape, so the written bytes are exactly the quoted text.
    bool string(std::string& out, bool& plain);
    bool integer(std::int64_t& out);

private:
    bool have(std::size_t n);  // at least n bytes from at_ on, asking for more as needed
    bool escape(std::string& out);
    bool hex4(char32_t& out);

    More more_;
    std::string owned_;     // the bytes when they come in pieces
    std::string_view view_; // all bytes taken in
    std::size_t at_ = 0;
};

}  // namespace runegate::json
