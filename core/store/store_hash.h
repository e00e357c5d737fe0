#pragma once
// How the store names things: by SHA-256 in lower-case hex, in folders of the first two
// characters (<folder>/<h0h1>/<h>).

#include <string>
#include <string_view>

namespace runegate {

// Whether text is a SHA-256 as the store names things: 64 lower-case hexadecimal characters.
// Only such a hash may become part of a path or an address.
bool isStoreHash(std::string_view text);

// <folder>/<h0h1>/<h>, for a hash that isStoreHash.
std::string shardedPath(std::string_view folder, std::string_view hash);

}  // namespace runegate
