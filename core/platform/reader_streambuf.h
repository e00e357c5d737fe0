#pragma once
// A std::streambuf over a Reader, for libraries that read from a std::istream (the JSON
// parser). Each refill is exactly one read, and whatever that read returns is handed on at
// once: a trickling body is never waited on for more than the parser needs, and nothing
// beyond what the parser asks for is ever read. A read error ends the stream; the error is
// kept so that the caller can report why the stream ended early.

#include <cstddef>
#include <memory>
#include <optional>
#include <streambuf>

#include "core/platform/error.h"
#include "core/platform/reader.h"

namespace runegate {

class ReaderStreambuf : public std::streambuf {
public:
    explicit ReaderStreambuf(Reader& reader, std::size_t bufferSize = 64 * 1024);

    // The reader's error, once a read has failed.
    const std::optional<Error>& error() const { return error_; }

protected:
    int_type underflow() override;

private:
    Reader& reader_;
    std::unique_ptr<char[]> buffer_;
    std::size_t size_;
    std::optional<Error> error_;
    bool ended_ = false;
};

}  // namespace runegate
