#pragma once
// Reproducible bytes that neither zlib nor the chunker finds structure in: fixtures whose
// chunks are all different and whose compressed size is about their size.

#include <cstddef>
#include <string>

namespace runegate::testing {

// size bytes of a linear congruential sequence started from seed; the same seed, the same bytes.
std::string noise(std::size_t size, unsigned seed);

}  // namespace runegate::testing
