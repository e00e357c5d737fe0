#include "cmd/Runegate/app/refused_launcher.h"

#include "cmd/Runegate/app/launcher.h"
#include "core/platform/fs.h"
#include "core/platform/read_all.h"

namespace runegate {

namespace {

std::string refusedPath() { return joinPath(launcher.exeDir, refusedFileName); }

}  // namespace

bool launcherRefused(const std::string& hash) {
    // A hash and its line end; anything longer is not a file of ours.
    static const Error tooLarge("Runegate.refused is too large");
    auto text = readFileAll(refusedPath(), 256, tooLarge);
    if (!text) return false;
    std::string line = text->substr(0, text->find_first_of("\r\n"));
    return !hash.empty() && line == hash;
}

Status refuseLauncher(const std::string& hash) {
    return writeFileAtomically(refusedPath(), hash + "\n");
}

}  // namespace runegate
