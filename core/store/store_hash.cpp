/*
 * Joins paths without checking the hash, so isStoreHash must have passed first; "ab12..." under
 * "packs" gives "packs/ab/ab12...".
 */
#include "core/store/store_hash.h"

#include <algorithm>

namespace runegate {

bool isStoreHash(std::string_view text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string shardedPath(std::string_view folder, std::string_view hash) {
    return std::string(folder) + "/" + std::string(hash.substr(0, 2)) + "/" + std::string(hash);
}

}  // namespace runegate
