#pragma once
// The copy at the heart of both downloads: a stream into a file and SHA-256 side by side,
// stopped as soon as it passes the expected size, so that a server sending endless data
// can't fill the disk.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/fs.h"
#include "core/platform/reader.h"

namespace runegate {

// What a game file whose bytes are not the manifest's is called, whichever way they came.
inline constexpr std::string_view corruptedFile = "downloaded file is corrupted";

// Copies source to its end into file, closes the file, then checks the length and the
// hash (as exact text). Fails with the stream's, the file's or the close's error, or with
// `corrupted` when the data is longer than expectedSize (found out as soon as it is) or
// does not match.
Status copyVerified(Reader& source, File& file, std::int64_t expectedSize, const std::string& expectedHash,
                    const std::string& corrupted);

}  // namespace runegate
