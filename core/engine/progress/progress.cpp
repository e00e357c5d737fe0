/*
 * Builds the counted status line, such as "Checking files 3 / 10".
 */
#include "core/engine/progress/progress.h"

namespace runegate {

std::string countedStatus(const char* verb, long long n, long long of) {
    return std::string(verb) + " " + std::to_string(n) + " / " + std::to_string(of);
}

}  // namespace runegate
