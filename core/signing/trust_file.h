#pragma once
// The trust file: what the launcher keeps of the signed update folders it has accepted, in
// "Runegate.trust" in the game folder (a temporary file flushed to disk, then one rename).
// Every address is in
// the form trustAddress gives (one word, no blanks):
//
//   runegate-trust 2\n
//   key <address> <public key>\n                    the key that last verified a document there
//   channel <address> <channel>\n                   the channel its manifests are for
//   serial <address> <kind> <serial> <hash> <expires>\n
//                      the highest accepted: the SHA-256 hex of its signed bytes ("-": unknown)
//                      and its expiry (Unix seconds)
//   serial <address> retired:<public key> <serial> <hash> <expires>\n
//                      a key retired there by the key rotation statement described (its
//                      serial, the SHA-256 hex of its signed bytes, its expiry)
//   settings <address> <JSON object>\n             the settings of the last manifest whose run
//                                                  completed
//
// A retired key is written as a serial line of its own kind because launchers of this form
// refuse any line they don't know (the whole file is then damaged to them) but keep, and
// write back, serials of kinds they never ask for: they read the file as before and leave
// the retirement in place.
//
// The first form, "runegate-trust 1", written by earlier launchers, is still read:
//   key <public key> <address>\n  and  serial <kind> <serial> <SHA-256 of the file> <address>\n
// with the address running to the end of its line.

#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/documents/manifest.h"
#include "core/platform/ecdsa.h"
#include "core/platform/error.h"
#include "core/signing/signed_document.h"

namespace runegate {

// How long a record that doesn't know its document's expiry (one kept by an earlier launcher)
// holds: until a document replaces it.
inline constexpr std::int64_t unknownExpiry = std::numeric_limits<std::int64_t>::max();

struct AcceptedSerial {
    std::int64_t serial = 0;
    std::string digest;                   // SHA-256 of the signed bytes, hex; empty when unknown
    std::int64_t expires = unknownExpiry;  // the accepted document's own expiry

    bool operator==(const AcceptedSerial&) const = default;
};

struct TrustState {
    std::map<std::string, P256Point> keys;                                   // address -> key
    std::map<std::string, std::string> channels;                             // address -> channel
    std::map<std::pair<std::string, std::string>, AcceptedSerial> serials;  // (address, kind)
    // (address, key) -> the rotation statement that retired the key there
    std::map<std::pair<std::string, P256Point>, AcceptedSerial> retired;
    std::map<std::string, Settings> settings;                                // address -> settings

    bool operator==(const TrustState&) const = default;
};

// The largest trust file read; a larger one counts as damaged.
inline constexpr std::int64_t maxTrustFileBytes = 1024 * 1024;

// A channel name: 1 to 64 of A-Z a-z 0-9 . _ -
bool isChannelName(std::string_view name);

std::string encodeTrust(const TrustState& state);
// None when text is neither exactly what encodeTrust writes nor a file of the first form.
std::optional<TrustState> decodeTrust(std::string_view text);

// The state in the file at path: empty when nothing at all is there, an error naming the file
// when anything else than a regular file is there (a link, whatever it points to, a folder,
// a FIFO), or it can't be read or is damaged: the updates it guards are then refused, not
// taken blindly.
Result<TrustState> readTrust(const std::string& path);
// The settings kept for address, read line by line: a damaged file still gives them when
// their own line is whole. They only choose what PLAY starts, never what is accepted.
std::optional<Settings> readKeptSettings(const std::string& path, const std::string& address);
// Through path + ".tmp", flushed to disk, and one rename.
Status writeTrust(const std::string& path, const TrustState& state);
// Keeps settings for address in the file at path once a run that brought the folder in line
// with them has completed, so that PLAY after a later refusal starts a game that is there.
// Only a record that a key holds takes them (nothing is kept of a folder never seen signed);
// a file that can't be read is left as it is and answered.
Status keepSettings(const std::string& path, const std::string& address, const Settings& settings);

}  // namespace runegate
