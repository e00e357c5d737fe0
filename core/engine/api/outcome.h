#pragma once
// The line that tells how a run ended: runegate-sync's last line, the log's, and the
// launcher's status line after a run that did not fail say it in the same words.

#include <string>
#include <string_view>

#include "core/engine/api/engine.h"

namespace runegate {

// "Update failed: <error>", "Update complete - <n> file(s) updated. Good luck, have fun!",
// "Full check complete - all files are OK." or "Your game is up to date.". The error is whole
// here; the launcher's window says a failure in plain words (failure_lines.h). Files that left
// the game and were removed join the count: "<n> file(s) updated, <m> removed", or
// "<m> file(s) removed" alone; those that could not be removed are told after the line.
std::string outcomeText(const SyncResult& result, bool full);

// "Update refused: <why>. You can still play.": an update folder refused before anything is
// written (a signature, the trust file, a key in the INI file).
std::string refusalText(std::string_view why);

}  // namespace runegate
