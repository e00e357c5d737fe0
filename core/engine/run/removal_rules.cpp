#include "core/engine/run/removal_rules.h"

#include <algorithm>

#include "core/engine/placing/side_files.h"
#include "core/paths/paths.h"
#include "core/paths/windows_names.h"
#include "core/store/store_hash.h"

namespace runegate {

ListedPath listedPath(std::string_view path) {
    auto rel = CleanRel(path);
    if (!rel) return {std::nullopt, "not a path in the game folder"};
    // Letter case ignored everywhere: a list is one for every system.
    if (isLauncherFile(*rel, /*ignoreCase=*/true)) return {std::nullopt, "one of Runegate's own files"};
    if (auto problem = windowsNameProblem(*rel)) return {std::nullopt, *problem};
    return {std::move(rel), ""};
}

RemovalVerdict decideRemoval(const FoundFile& found, const cacheEntry* cached, const std::vector<std::string>& versions,
                             bool named) {
    switch (found.kind) {
    case Found::Nothing: return {false, ""};
    case Found::Folder: return {false, "a folder"};
    case Found::Link: return {false, "a link"};
    case Found::UnderLink: return {false, "in a folder that is a link"};
    case Found::Other: return {false, "not a regular file"};
    case Found::File: break;
    }
    if (named) return {false, "the update names this file too"};
    if (cached == nullptr) return {false, "not put in place or checked by Runegate"};
    if (cached->Size != found.size || cached->Mtime != found.mtimeNs)
        return {false, "changed since Runegate last checked it"};
    // Only a SHA-256 as manifests write it: an empty or odd text in a damaged cache names no version.
    if (std::ranges::none_of(versions, [&](const std::string& v) { return isStoreHash(v) && cached->Hash == v; }))
        return {false, "not a version the update named"};
    return {true, ""};
}

}  // namespace runegate
