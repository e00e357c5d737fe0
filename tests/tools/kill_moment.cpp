/*
 * Tells at which step a sync run was killed by comparing the game folder with an earlier snapshot
 * and with the published manifest. folderTimes makes the snapshot, which has to be taken before
 * the run starts; classifyKill takes a second one itself and tries the moments from the most
 * specific trace on disk down to the server's flags, returning the first that fits.
 */
#include "kill_moment.h"

#include "core/platform/fs.h"
#include "update_check.h"

namespace runegate::testing {

namespace {

constexpr std::string_view downloadSuffix = ".rgt-tmp";
constexpr std::string_view cacheTemporary = "Runegate.cache.tmp";

}  // namespace

std::string_view describe(KillMoment moment) {
    switch (moment) {
        case KillMoment::Starting: return "starting (manifest not sent whole)";
        case KillMoment::Checking: return "checking (manifest sent, no file asked for)";
        case KillMoment::BetweenFiles: return "between files (a file asked for, no temporary)";
        case KillMoment::MidDownload: return "mid-download (temporary partial)";
        case KillMoment::MidRename: return "mid-rename (temporary complete, not renamed)";
        case KillMoment::AfterLastFile: return "after the last file (all new, no cache temporary)";
        case KillMoment::MidCacheWrite: return "mid-cache write (cache temporary present)";
        case KillMoment::RanToTheEnd: return "not killed (ran to the end first)";
    }
    return "?";
}

FolderTimes folderTimes(const std::string& folder) {
    FolderTimes out;
    // A file that can't be examined is left out of the map.
    for (const auto& rel : filesUnder(folder))
        if (auto info = statPath(joinPath(folder, rel))) out[rel] = {info->size, info->mtimeNs};
    return out;
}

KillMoment classifyKill(const std::string& game, const Manifest& manifest, const FolderTimes& before,
                        const ServerSeen& server) {
    const FolderTimes now = folderTimes(game);
    // rel must come from now, since at() throws for other paths. A file counts as touched when it
    // is new or its size or modification time differs.
    auto touched = [&](const std::string& rel) {
        auto was = before.find(rel);
        return was == before.end() || was->second != now.at(rel);
    };
    std::map<std::string, const FileEntry*> published;
    for (const auto& f : manifest.Files) published[f.Path] = &f;

    if (now.contains(std::string(cacheTemporary)) && touched(std::string(cacheTemporary)))
        return KillMoment::MidCacheWrite;
    // Downloads run one after another, so at most one temporary of this run is expected; a
    // complete one means the kill came between its last byte and its rename.
    bool partial = false;
    for (const auto& [rel, times] : now) {
        if (!rel.ends_with(downloadSuffix) || !touched(rel)) continue;
        // The name without its suffix is the published path: data/a.pak.rgt-tmp loses 8 characters
        // and is looked up as data/a.pak.
        auto entry = published.find(rel.substr(0, rel.size() - downloadSuffix.size()));
        if (entry != published.end() && hasContent(joinPath(game, rel), *entry->second)) return KillMoment::MidRename;
        partial = true;
    }
    if (partial) return KillMoment::MidDownload;
    // With no files in the manifest this stays true and gives AfterLastFile.
    bool allNew = true;
    for (const auto& f : manifest.Files) allNew = allNew && hasContent(joinPath(game, f.Path), f);
    if (allNew) return KillMoment::AfterLastFile;
    // This must come after the folder checks, because a file has usually been asked for in the
    // later moments too.
    if (server.fileAsked) return KillMoment::BetweenFiles;
    return server.manifestSent ? KillMoment::Checking : KillMoment::Starting;
}

}  // namespace runegate::testing
