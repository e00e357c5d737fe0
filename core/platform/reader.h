#pragma once
// A pull-style byte stream: read fills part of the buffer and returns how many bytes it
// wrote, 0 at the end of the data, or an error. A read returns as soon as some bytes are
// available; it never waits to fill the whole buffer.

#include <cstddef>
#include <span>

#include "core/platform/error.h"

namespace runegate {

class Reader {
public:
    virtual ~Reader() = default;
    virtual Result<std::size_t> read(std::span<char> buffer) = 0;
};

}  // namespace runegate
