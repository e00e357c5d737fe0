#pragma once
// A whole stream or file in memory, never more than a bound of it: documents, staged chunks
// and state files are read so, and each says in its own words when one is too large.

#include <cstdint>
#include <string>

#include "core/platform/error.h"
#include "core/platform/reader.h"

namespace runegate {

// Every byte of in, or tooLarge once they pass limit (reading stops soon after).
Result<std::string> readAll(Reader& in, std::int64_t limit, const Error& tooLarge);
// The same for the file at path; an error opening or reading it is passed on.
Result<std::string> readFileAll(const std::string& path, std::int64_t limit, const Error& tooLarge);

}  // namespace runegate
