/*
 * Works out which paths a build lists as removed, by comparing the last manifest with the game
 * files published now. removedSinceLastBuild reads and decodes manifest.json from the update
 * folder and passes it to removedList, which works in memory alone. That carries the old list
 * forward, then adds the files that the last manifest held and that are gone. It has to run before
 * the build writes its own manifest.json, which replaces the history read here.
 */
#include "tools/mkupdate/removed_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <unordered_set>

#include "core/platform/fs.h"
#include "tools/mkupdate/utf8_paths.h"

namespace runegate::mkupdate {

namespace {

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool kept(const std::string& path, const std::vector<std::string>& keep) {
    return std::ranges::any_of(keep, [&](const std::string& k) {
        return path == k || (path.size() > k.size() && path.starts_with(k) && path[k.size()] == '/');
    });
}

void addHash(RemovedFile& item, const std::string& hash) {
    if (!hash.empty() && std::ranges::find(item.Hashes, hash) == item.Hashes.end()) item.Hashes.push_back(hash);
}

}  // namespace

std::vector<RemovedFile> removedList(const Manifest& last, const std::vector<std::string>& paths, int builds,
                                     const std::vector<std::string>& keep) {
    std::unordered_set<std::string> named;
    for (const std::string& path : paths) named.insert(lowerAscii(path));
    auto listable = [&](const std::string& path) { return !named.contains(lowerAscii(path)) && !kept(path, keep); };
    std::map<std::string, RemovedFile> list;
    for (const RemovedFile& item : last.Removed) {
        // Builds counts the builds that have listed the path. With builds at 3 an entry goes out
        // with 1, 2 and 3; the next build finds 3 >= 3 and drops it.
        if (item.Path.empty() || !listable(item.Path) || item.Builds >= builds) continue;
        RemovedFile& carried = list.try_emplace(item.Path, RemovedFile{item.Path}).first->second;
        for (const std::string& hash : item.Hashes) addHash(carried, hash);
        // A negative count is taken as 0, and of two entries for one path the higher count stays.
        carried.Builds = std::max(carried.Builds, std::max<std::int64_t>(item.Builds, 0) + 1);
    }
    if (builds >= 1) {
        for (const FileEntry& f : last.Files) {
            if (f.Path.empty() || !listable(f.Path)) continue;
            RemovedFile& gone = list.try_emplace(f.Path, RemovedFile{f.Path}).first->second;
            addHash(gone, f.Hash);
            gone.Builds = 1;  // it left with this build: listed afresh
        }
    }
    std::vector<RemovedFile> out;
    for (auto& [path, item] : list) out.push_back(std::move(item));
    return out;
}

Result<std::vector<RemovedFile>> removedSinceLastBuild(const Options& o, const std::vector<std::string>& paths) {
    const std::string path = joinPath(o.updateFolder, "manifest.json");
    std::error_code ec;
    // Only a definite absence means no history. When the check itself fails, the open below is
    // still tried, so an unreadable manifest isn't taken for a missing one.
    if (!std::filesystem::exists(pathOf(path), ec) && !ec) return std::vector<RemovedFile>{};
    const std::string cure = ": mkupdate lists the files that left the game from it; put back the manifest.json of "
                             "the last build, or remove it (players then keep the files removed before this build)";
    auto file = File::openRead(path);
    if (!file) return fail("the update folder's manifest.json can't be read (" + file.error().text() + ")" + cure);
    auto last = decodeManifest(*file);
    if (!last) return fail("the update folder's manifest.json is damaged (" + last.error().text() + ")" + cure);
    return removedList(*last, paths, o.removedBuilds, o.neverRemove);
}

}  // namespace runegate::mkupdate
