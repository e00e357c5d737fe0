#pragma once
// manifest.json as mkupdate writes it: the launcher's document (core/documents/manifest.h),
// one file entry per line so that a large manifest stays readable and diffable.

#include <string>

#include "core/documents/manifest.h"

namespace runegate::mkupdate {

// updater and signed only when present; settings with the non-empty members only.
std::string encodeManifest(const Manifest& manifest);

}  // namespace runegate::mkupdate
