/*
 * Steps a generator once per byte and keeps bits 23 to 30 of its state, as the lowest bits repeat
 * quickly.
 */
#include "support/noise.h"

namespace runegate::testing {

std::string noise(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 23);
    return s;
}

}  // namespace runegate::testing
