#pragma once

#include <cstdint>
#include <limits>

namespace runegate {

// Sizes come from the server: a sum of them, or of a done amount and a size, must not
// overflow whatever they are. A negative size counts as nothing.
inline std::int64_t addSizes(std::int64_t sum, std::int64_t size) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    if (size <= 0) return sum;
    return sum > most - size ? most : sum + size;
}

}  // namespace runegate
