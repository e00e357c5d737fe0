#pragma once
// Splits a byte stream into lines with a fixed memory bound. A line ends at "\n"; one "\r"
// before it belongs to the line end; the last line needs no line end. A line must hold
// fewer than 65,536 bytes before its "\n" ("\r" included): a longer one stops the scan with
// an error, after at most one buffer of it has been read, however long it really is.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/platform/error.h"
#include "core/platform/reader.h"

namespace runegate {

class LineScanner {
public:
    static constexpr std::size_t kLineLimit = 65536;  // bytes before "\n"; a line must stay below it

    explicit LineScanner(Reader& in);

    // The next line without its line end, valid until the next call; nothing once the data
    // has run out; or why the scan stopped (a line too long, a read error), again on every
    // later call.
    Result<std::optional<std::string_view>> next();

private:
    std::optional<std::string_view> takeLine(std::size_t lineFeed);
    Status fill();

    Reader& in_;
    std::vector<char> buffer_;  // a longest line and its "\n" fit exactly
    std::size_t start_ = 0;     // first byte of the current line
    std::size_t scanned_ = 0;   // bytes before this hold no "\n"
    std::size_t end_ = 0;       // end of the bytes read so far
    bool atEnd_ = false;
    std::optional<Error> error_;
};

}  // namespace runegate
