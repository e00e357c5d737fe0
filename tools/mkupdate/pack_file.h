#pragma once
// One game file's entry in the update folder: its gzip copy, made in the same pass that
// measures and hashes it.

#include <cstdint>
#include <string>

#include "core/platform/error.h"

namespace runegate::mkupdate {

struct Packed {
    std::int64_t size = 0;    // bytes read from the source
    std::string hash;         // their SHA-256, lower-case hex
    std::int64_t gzSize = 0;  // bytes of the gzip copy written
};

// Streams source into a gzip file at gzPath (its folders created) at the given level,
// hashing as it reads. On failure the partial copy is removed.
Result<Packed> packFile(const std::string& source, const std::string& gzPath, int level);

}  // namespace runegate::mkupdate
