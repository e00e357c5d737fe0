/*
 * Builds the closing sentence of a run from its counts, with the error first, then changes, then
 * the kind of check.
 */
#include "core/engine/api/outcome.h"

namespace runegate {

namespace {

// What the run changed: "<n> file(s) updated", "<m> file(s) removed", or both.
std::string changes(const SyncResult& result) {
    const std::string removed = std::to_string(result.removed) + " removed";
    // Called only when one of the counts is above 0, so a count of 0 here means files were only
    // removed.
    if (result.count == 0) return std::to_string(result.removed) + " file(s) removed";
    std::string text = std::to_string(result.count) + " file(s) updated";
    return result.removed > 0 ? text + ", " + removed : text;
}

std::string finished(const SyncResult& result, bool full) {
    if (result.count > 0 || result.removed > 0) return "Update complete - " + changes(result) + ". Good luck, have fun!";
    if (full) return "Full check complete - all files are OK.";
    return "Your game is up to date.";
}

}  // namespace

std::string outcomeText(const SyncResult& result, bool full) {
    // An error hides the counts, even if files were already updated or removed.
    if (result.error) return "Update failed: " + result.error->text();
    std::string text = finished(result, full);
    // Added whichever line came before, so even "Your game is up to date." can be followed by it.
    if (result.removeFailed > 0)
        text += " " + std::to_string(result.removeFailed) +
                " old file(s) could not be removed - close Lineage II and press Full Check.";
    return text;
}

std::string refusalText(std::string_view why) { return "Update refused: " + std::string(why) + ". You can still play."; }

}  // namespace runegate
