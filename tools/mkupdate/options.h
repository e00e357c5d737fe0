#pragma once
// mkupdate's command line.

#include <expected>
#include <string>
#include <vector>

#include "core/documents/manifest.h"

namespace runegate::mkupdate {

struct Options {
    std::string gameFolder;
    std::string updateFolder;
    std::string launcher;  // copied as Runegate.exe and announced as the updater when set
    std::string news;      // copied as news.json when set
    Settings settings;     // only the non-empty ones are written
    std::vector<std::string> mirrors;  // further addresses of the update folder, in order
    std::string next;  // the next version's update folder, announced ahead of its release
    std::string signingKey;  // private key file; sign the folder when set
    std::string channel;     // named with --channel or --change-channel; empty: the folder's kept one
    bool changeChannel = false;  // --change-channel: the name may replace the folder's kept one
    std::string rotateFrom;  // the old private key file, which then signs a key rotation statement
    int validDays = 28;      // how long signed documents are accepted
    int level = 6;         // gzip level, 0 to 9
    bool store = true;     // write big files as packs with their indexes, and the bundles, and announce them
    bool prune = false;    // remove pack indexes and bundles the manifest no longer reaches, and the older store
    std::int64_t storeThreshold = 1 << 20;  // files this big or bigger are packs
    std::int64_t bundleThreshold = 32768;   // files smaller than this go in bundles too; 0: no bundles
    int removedBuilds = 20;  // how many builds list a path that left the game; 0: none
    std::vector<std::string> neverRemove;   // paths (or folders) launchers must never remove
    bool bundleThresholdGiven = false;      // --bundle-threshold was given
    // --drop-old-layout: no files/, every copy under copies/ or, below the bundles' threshold
    // (then the store's by default), in a bundle alone
    bool dropOldLayout = false;
    bool help = false;
};

extern const char* const usageText;

// The options, or the reason the arguments are unusable: one line that names the argument.
// The values that go into the manifest are checked here as launchers will read them; what
// needs the files (--exe, --news, the keys) is checked before the build writes anything.
std::expected<Options, std::string> parseOptions(int argc, char** argv);

}  // namespace runegate::mkupdate
