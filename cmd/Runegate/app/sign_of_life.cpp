#include "cmd/Runegate/app/sign_of_life.h"

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/win32/named_event.h"
#include "cmd/Runegate/win32/windows_path.h"
#include "core/platform/sha256.h"

namespace runegate {

std::string signOfLifeName(const std::string& exePath) {
    // Hashed: a path may hold backslashes, which an event's name may not, and run past its
    // length. "Local\": the player's own session, where both launchers run.
    const std::string path = comparablePath(exePath);
    Sha256 sha;
    sha.update(std::span<const char>(path.data(), path.size()));
    return "Local\\Runegate.started." + sha.hex().substr(0, 32);
}

void giveSignOfLife() {
    if (NamedEvent::set(signOfLifeName(launcher.exePath)) && launcher.log)
        launcher.log->write("self-update: told the launcher that started this one that it works");
}

}  // namespace runegate
