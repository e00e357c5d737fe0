#pragma once
// The launcher build that failed to start here, remembered in "Runegate.refused" beside the
// launcher (its SHA-256, one line), so that the next starts don't fetch and try it again. A
// manifest that offers another build is taken as usual; only the last refused one is kept.

#include <string>

#include "core/platform/error.h"

namespace runegate {

inline constexpr const char* refusedFileName = "Runegate.refused";

// Whether the launcher with this SHA-256 is the one that failed here.
bool launcherRefused(const std::string& hash);

// Remembers hash as the launcher that failed here, in place of an earlier one.
Status refuseLauncher(const std::string& hash);

}  // namespace runegate
