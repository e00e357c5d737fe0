#pragma once
// Sizes and offsets in a manifest count bytes: one that is negative, or no integer at all, is
// a bad manifest, refused before any request for the files it describes (a size of -5 would
// otherwise be fetched three times and called corrupted). The texts name the file by its
// path. Shared by the fixed-form reader and the general decoder, so that both say the same
// about the same document.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/json/json_value.h"
#include "core/documents/manifest.h"

namespace runegate {

// How an error names an entry of the file list: file "system/l2.exe", or by its place in the
// list (from 1) when it has no path.
std::string entryName(const FileEntry& entry, std::size_t index);

// The words for an integer member of a file entry or the updater: size "s", gzip size "z",
// bundle "b", bundle offset "bo".
std::string integerMemberName(std::string_view member);

// What is wrong with a value given for an integer member that is none (a fraction, a number
// past 64 bits, a text...): size "s" is not a 64-bit integer: number 1.5
std::string notAnInteger(std::string_view member, const json::Value& got);

// The first size or offset below 0: the files in their order (s, z, bo each), then the updater.
Status checkSizes(const Manifest& manifest);

}  // namespace runegate
