#include "core/platform/reader_streambuf.h"

#include <algorithm>

namespace runegate {

ReaderStreambuf::ReaderStreambuf(Reader& reader, std::size_t bufferSize)
    : reader_(reader), buffer_(std::make_unique_for_overwrite<char[]>(bufferSize)), size_(bufferSize) {}

ReaderStreambuf::int_type ReaderStreambuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // After the end or an error the reader is left alone: some readers block or fail again.
    if (ended_) return traits_type::eof();
    Result<std::size_t> n = reader_.read({buffer_.get(), size_});
    if (!n) {
        error_ = n.error();
        ended_ = true;
        return traits_type::eof();
    }
    if (*n == 0) {
        ended_ = true;
        return traits_type::eof();
    }
    std::size_t got = std::min(*n, size_);  // a reader that over-reports must not take us past the buffer
    setg(buffer_.get(), buffer_.get(), buffer_.get() + got);
    return traits_type::to_int_type(*gptr());
}

}  // namespace runegate
