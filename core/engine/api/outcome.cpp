#include "core/engine/api/outcome.h"

namespace runegate {

std::string outcomeText(const SyncResult& result, bool full) {
    if (result.error) return "Update failed: " + result.error->text();
    if (result.count > 0)
        return "Update complete - " + std::to_string(result.count) + " file(s) updated. Good luck, have fun!";
    if (full) return "Full check complete - all files are OK.";
    return "Your game is up to date.";
}

std::string refusalText(std::string_view why) { return "Update refused: " + std::string(why) + ". You can still play."; }

}  // namespace runegate
