#include "tools/mkupdate/game_files.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/engine/placing/side_files.h"
#include "core/paths/paths.h"
#include "core/paths/windows_names.h"
#include "core/platform/fs.h"
#include "tools/mkupdate/utf8_paths.h"

namespace runegate::mkupdate {

namespace fs = std::filesystem;

namespace {

bool validUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();  // strict: throws on bytes that are not UTF-8
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

// Why a player's launcher could not install rel, or nothing. CleanRel would also accept a
// backslash, which on this side is part of a file name, not a separator. The folder is made
// for Windows players, so Windows rules apply whatever system builds it.
std::optional<std::string> refusal(const std::string& rel) {
    auto clean = CleanRel(rel);
    if (!clean || *clean != rel || !validUtf8(rel)) return "the launcher does not accept this path";
    if (isLauncherFile(rel, /*ignoreCase=*/true)) return "the launcher keeps a file of its own under this name";
    if (auto problem = windowsNameProblem(rel)) return *problem + "; Windows players could not install it";
    return std::nullopt;
}

}  // namespace

Result<std::vector<std::string>> listGameFiles(const std::string& gameFolder, const std::string& skipFolder,
                                               const WarnFn& warn) {
    const fs::path root = pathOf(gameFolder);
    std::vector<std::string> rels;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const auto& entry = *it;
        std::error_code ignored;
        if (entry.is_directory(ignored)) {
            if (fs::equivalent(entry.path(), pathOf(skipFolder), ignored)) it.disable_recursion_pending();
            continue;
        }
        if (!entry.is_regular_file(ignored)) continue;
        std::string rel = utf8Of(entry.path().lexically_relative(root), /*generic=*/true);
        if (auto why = refusal(rel))
            warn(rel, *why);
        else
            rels.push_back(std::move(rel));
    }
    if (ec) return fail("read folder " + gameFolder + ": " + ec.message());
    std::sort(rels.begin(), rels.end());
    return rels;
}

Status checkGameExe(const std::string& gameFolder, const std::string& exe, const std::vector<std::string>& rels) {
    if (exe.empty() || std::ranges::any_of(rels, [&](const std::string& rel) { return sameFileName(rel, exe); })) return {};
    auto there = statPath(joinPath(gameFolder, exe));
    if (there && !there->isDir)
        return fail("--exe " + exe + " is left out of the update (see the warning above): name the game executable");
    return fail("--exe " + exe + ": the game folder " + gameFolder +
                " has no such file; give the game executable's path in the game folder, such as system/l2.exe");
}

}  // namespace runegate::mkupdate
