#include "tools/mkupdate/game_files.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/manifest/paths.h"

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

// Whether the launcher would take rel as it stands; CleanRel would also accept a backslash,
// which on this side is part of a file name, not a separator.
bool publishable(const std::string& rel) {
    auto clean = CleanRel(rel);
    return clean && *clean == rel && validUtf8(rel);
}

}  // namespace

Result<std::vector<std::string>> listGameFiles(const std::string& gameFolder, const std::string& skipFolder,
                                               const std::function<void(const std::string&)>& warn) {
    const fs::path root(gameFolder);
    std::vector<std::string> rels;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const auto& entry = *it;
        std::error_code ignored;
        if (entry.is_directory(ignored)) {
            if (fs::equivalent(entry.path(), skipFolder, ignored)) it.disable_recursion_pending();
            continue;
        }
        if (!entry.is_regular_file(ignored)) continue;
        std::string rel = entry.path().lexically_relative(root).generic_string();
        if (publishable(rel))
            rels.push_back(std::move(rel));
        else
            warn(rel);
    }
    if (ec) return fail("read folder " + gameFolder + ": " + ec.message());
    std::sort(rels.begin(), rels.end());
    return rels;
}

}  // namespace runegate::mkupdate
