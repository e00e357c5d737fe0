#pragma once
// What an operator offers beside the game: the launcher (--launcher) and the news document
// (--news). Each is read whole and checked before the build writes anything, then written
// into the update folder from those very bytes, through a temporary file and one rename, so
// that a rebuild replaces the copy there and the manifest describes what was written.

#include <optional>
#include <string>

#include "core/documents/manifest.h"
#include "core/platform/error.h"
#include "tools/mkupdate/options.h"

namespace runegate::mkupdate {

struct Offered {
    std::optional<std::string> launcher;  // the bytes of --launcher
    std::optional<std::string> news;      // the bytes of --news: a news document launchers decode
};

// The files the options name, or an error that names the option and says what it wants.
Result<Offered> readOffered(const Options& options);

// Runegate.exe and news.json in the update folder, for those offered.
Status writeOffered(const Offered& offered, const std::string& updateFolder);

// The manifest's description of the offered launcher.
UpdaterInfo describeLauncher(const std::string& bytes);

}  // namespace runegate::mkupdate
