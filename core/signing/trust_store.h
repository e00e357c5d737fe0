#pragma once
// What the launcher keeps of the signed update folders it has accepted, in "Runegate.trust"
// in the game folder (written like the cache: a temporary file, then one rename):
//
//   runegate-trust 1\n
//   key <public key> <address>\n                          the key first seen at that address
//   serial <kind> <serial> <SHA-256 hex> <address>\n        the highest accepted, and its bytes' hash
//
// The address runs to the end of its line.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/platform/ecdsa.h"
#include "core/platform/error.h"
#include "core/signing/signed_document.h"

namespace runegate {

struct AcceptedSerial {
    std::int64_t serial = 0;
    std::string digest;  // SHA-256 of the whole signed document, hex

    bool operator==(const AcceptedSerial&) const = default;
};

struct TrustState {
    std::map<std::string, P256Point> keys;                                     // address -> key
    std::map<std::pair<std::string, std::string>, AcceptedSerial> serials;  // (address, kind)

    bool operator==(const TrustState&) const = default;
};

// The largest trust file read; a larger one counts as broken.
inline constexpr std::int64_t maxTrustFileBytes = 1024 * 1024;

std::string encodeTrust(const TrustState& state);
// None when text is not exactly what encodeTrust writes.
std::optional<TrustState> decodeTrust(std::string_view text);

// The state in the file at path; a missing, unreadable or broken file gives an empty state.
TrustState readTrust(const std::string& path);
// Through path + ".tmp" and one rename.
Status writeTrust(const std::string& path, const TrustState& state);

// Whether doc, whose bytes hash to digest, may be accepted from address at the Unix time now:
// not expired, and not older than (nor, at the same serial, different from) the last one
// accepted there. A refusal when not; otherwise state records it.
Status acceptSerial(TrustState& state, const std::string& address, const SignedDocument& doc,
                    const std::string& digest, std::int64_t now);

// The whole judgement of a signed document of the given kind from address: openSigned with
// trusted, the kind, then acceptSerial. state changes only when the document is accepted.
Result<SignedDocument> acceptSigned(std::string_view bytes, std::span<const P256Point> trusted, std::string_view kind,
                                    TrustState& state, const std::string& address, std::int64_t now);

}  // namespace runegate
