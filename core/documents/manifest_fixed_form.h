#pragma once
// The manifest in the shape mkupdate writes it (white space between tokens aside): the
// document's known members each at most once, with member names in lower case, strings,
// 64-bit integers, an updater and a settings object, a list of file objects. Read straight
// from the bytes, without the general JSON lexer; decodeManifest falls back to the general
// decoder for anything else.

#include <optional>

#include "core/json/json_scan.h"
#include "core/documents/manifest.h"

namespace runegate {

// The manifest when the document at in is of that shape, read up to its last byte and no
// further; nullopt for anything else (in then holds the bytes taken in so far).
std::optional<Manifest> decodeFixedManifest(json::Scanner& in);

}  // namespace runegate
