/*
 * Formats the time since a steady-clock start, which wall-clock changes can't bend, to one
 * decimal.
 */
#include "core/engine/log/elapsed.h"

#include <cstdio>

namespace runegate {

std::string secondsSince(std::chrono::steady_clock::time_point start) {
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", took.count());
    return text;
}

}  // namespace runegate
