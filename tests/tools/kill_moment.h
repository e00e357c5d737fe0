#pragma once
// Where in a run of runegate-sync a kill landed, told afterwards from what the test can see:
// the files in the game folder (what changed since the round began) and what the server sent.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "core/documents/manifest.h"

namespace runegate::testing {

enum class KillMoment {
    Starting,       // before the manifest had been sent whole
    Checking,       // the manifest sent, no game file asked for yet: decoding it or checking files
    BetweenFiles,   // a game file asked for, no temporary of this run: between two files, or
                    // waiting for the first bytes of one
    MidDownload,    // a download temporary of this run short of, or other than, the new file
    MidRename,      // a download temporary of this run complete, not yet renamed into place
    AfterLastFile,  // every file new and no cache temporary: before or after saving the cache
    MidCacheWrite,  // the cache's temporary written in this run, not yet renamed
    RanToTheEnd,    // not killed: the tool finished before its moment came
};
inline constexpr int killMomentCount = static_cast<int>(KillMoment::RanToTheEnd) + 1;

std::string_view describe(KillMoment moment);

// Size and modification time of every regular file under folder, by relative "/" path.
using FolderTimes = std::map<std::string, std::pair<std::int64_t, std::int64_t>>;
FolderTimes folderTimes(const std::string& folder);

// What the server had done by the time of the kill.
struct ServerSeen {
    bool manifestSent = false;
    bool fileAsked = false;
};

// The moment of a kill, from the game folder after it, the folder as it was when the killed run
// began, and what the server saw. Temporaries left by earlier runs and not touched since don't
// count.
KillMoment classifyKill(const std::string& game, const Manifest& manifest, const FolderTimes& before,
                        const ServerSeen& server);

}  // namespace runegate::testing
