#pragma once
// The line that tells the player how a run ended: the launcher's status line and
// runegate-sync's last line say the same thing in the same words.

#include <functional>
#include <string>
#include <string_view>

#include "core/engine/api/engine.h"

namespace runegate {

// "Update failed: <error>", "Update complete - <n> file(s) updated. Good luck, have fun!",
// "Full check complete - all files are OK." or "Your game is up to date.". errorText gives the
// error as the caller can show it: whole by default, cut short for one line of a window.
std::string outcomeText(const SyncResult& result, bool full,
                        const std::function<std::string(const Error&)>& errorText = &Error::text);

// "Update refused: <why>. You can still play.": an update folder refused before anything is
// written (a signature, the trust file, a key in the INI file).
std::string refusalText(std::string_view why);

}  // namespace runegate
