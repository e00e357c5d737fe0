/*
 * Turns a failed run's fault into the plain sentences a player reads, by looking it up in one
 * constant table. Both public functions go through wordsFor: unreachableCause takes the row's line
 * for an update address that gave no manifest, failureLines takes the row's reason and cure for a
 * run that stopped. An empty reason lets the error's own text through, and an empty unreachable
 * line falls back to the row for Unnamed.
 */
#include "core/engine/api/failure_lines.h"

#include <algorithm>
#include <array>

namespace runegate {

namespace {

// The words for one fault.
struct Words {
    Fault fault;
    // After "Update failed: <file>: ". Empty: the error's own text, which for these faults is
    // the engine's and plain already.
    std::string_view fileReason;
    std::string_view fileCure;     // beneath it; empty when the text says what to do
    std::string_view unreachable;  // beneath unreachableText; empty: Unnamed's
};

// Unnamed must stay the first row, since wordsFor answers with the front of the table for a fault
// that has no row. The order of the others is free. The array takes its length from the rows, so a
// new fault needs only a row here.
constexpr std::array words{
    Words{Fault::Unnamed, "", "Press Full Check to try again; Runegate.log has the details.",
          "Runegate.log has the reason - check UpdateUrl in Runegate.ini, or try again later."},
    Words{Fault::NoSuchServer, "the server's name can't be found",
          "Check your internet connection, then press Full Check.",
          "No server has that name - check UpdateUrl in Runegate.ini and your internet connection."},
    Words{Fault::ConnectionRefused, "the server refused the connection", "Press Full Check to try again later.",
          "Nothing answers at that address - check UpdateUrl in Runegate.ini, or try again later."},
    Words{Fault::NoAnswer, "the server did not answer in time",
          "Check your internet connection, then press Full Check.",
          "The server did not answer in time - check your internet connection, or try again later."},
    Words{Fault::ConnectionClosed, "the server closed the connection", "Press Full Check to try again.",
          "The server closed the connection - try again later."},
    Words{Fault::ConnectionFailed, "the connection to the server failed",
          "Check your internet connection, then press Full Check.",
          "The connection to the server failed - check your internet connection, or try again later."},
    Words{Fault::NotFound, "the server does not have this file (404)",
          "The update on the server is incomplete: press Full Check later, or tell the server's team.",
          "The server has no update folder at that address (404) - check UpdateUrl in Runegate.ini."},
    Words{Fault::ServerUnwell, "the server is busy or in trouble", "Press Full Check to try again later.",
          "The server is busy or in trouble - try again later."},
    Words{Fault::ServerRefused, "the server refused to send this file",
          "Press Full Check to try again, or tell the server's team.",
          "The server refuses to hand out an update folder there - check UpdateUrl in Runegate.ini."},
    Words{Fault::BadAnswer, "the server's answer can't be used", "Press Full Check to try again.",
          "The server's answer can't be used - check UpdateUrl in Runegate.ini, or try again later."},
    Words{Fault::UnusableAddress, "the server names an address Runegate can't use", "Tell the server's team.",
          "Runegate can't use that address - UpdateUrl in Runegate.ini must start with http:// or https://."},
    Words{Fault::Untrusted, "the server can't prove who it is",
          "Check your internet connection and this computer's date, then press Full Check.",
          "The server can't prove who it is - check UpdateUrl in Runegate.ini and this PC's date."},
    Words{Fault::NotAnUpdateFolder, "", "Press Full Check to try again; Runegate.log has the details.",
          "That address answers, but not with an update folder - check UpdateUrl in Runegate.ini."},
    Words{Fault::NoAccess, "the folder can't be written",
          "Let Runegate write in the game folder (not under Program Files), then press Full Check.", ""},
    Words{Fault::FileSystem, "the file can't be written",
          "Press Full Check to try again; Runegate.log has the system's reason.", ""},
    Words{Fault::DiskFull, "the disk is full", "Free some space on the game's drive, then press Full Check.", ""},
    Words{Fault::NoRoom, "", "Free some space on the game's drive, then press Full Check.", ""},
    Words{Fault::FileInUse, "", "", ""},  // its text says what to do
};

const Words& wordsFor(Fault fault) {
    auto found = std::ranges::find(words, fault, &Words::fault);
    return found == words.end() ? words.front() : *found;
}

// A long path loses its middle, so that the reason after it stays in sight.
std::string shownPath(std::string_view rel) {
    // Counted in bytes, not characters. With the three dots they make 60, so a path of 60 bytes is
    // returned whole and one of 61 is shortened.
    constexpr std::size_t head = 20, tail = 37;
    if (rel.size() <= head + tail + 3) return std::string(rel);
    // In UTF-8 each byte after a character's first has the bits 10 on top, so a byte without them
    // is a place where the text can be cut.
    auto startsCharacter = [&](std::size_t at) { return (static_cast<unsigned char>(rel[at]) & 0xC0) != 0x80; };
    // For a path of 100 bytes the cuts start at 20 and 63. The loops move them apart, never
    // together, so no character is split and the result stays within 60 bytes.
    std::size_t cut = head, resume = rel.size() - tail;
    while (cut > 0 && !startsCharacter(cut)) --cut;
    while (resume < rel.size() && !startsCharacter(resume)) ++resume;
    return std::string(rel.substr(0, cut)) + "..." + std::string(rel.substr(resume));
}

}  // namespace

std::string unreachableCause(const Error& error) {
    // DiskFull, for one, has a row but no line for this case, so Unnamed's is used.
    const std::string_view cause = wordsFor(error.fault()).unreachable;
    return std::string(cause.empty() ? wordsFor(Fault::Unnamed).unreachable : cause);
}

FailureLines failureLines(const SyncResult& failed) {
    // A run without an error gives two empty lines.
    if (!failed.error) return {};
    const Error& error = *failed.error;
    const Words& w = wordsFor(error.fault());
    std::string reason = error.text();
    // NotFound on maps/a.unr reads "maps/a.unr: the server does not have this file (404)"; without
    // a file name the reason stands alone. For NoRoom the table has no reason, so the error's text
    // stays and no file name is put before it.
    if (!w.fileReason.empty())
        reason = (failed.file.empty() ? "" : shownPath(failed.file) + ": ") + std::string(w.fileReason);
    return {"Update failed: " + reason, std::string(w.fileCure)};
}

}  // namespace runegate
