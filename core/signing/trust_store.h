#pragma once
// The rules a signed document must pass against what the trust file keeps: the key, the
// kind, the expiry and the serial (trust_file.h holds the file itself).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/platform/ecdsa.h"
#include "core/platform/error.h"
#include "core/signing/signed_document.h"
#include "core/signing/trust_file.h"

namespace runegate {

// Whether doc may be accepted from address at the Unix time now: not expired, and not older
// than (nor, at the same serial, other signed bytes than) the last one accepted there while
// that one is itself valid. Once it has expired it holds no longer: a document that expires
// later is taken, so no single document, whatever its serial, bars updates past its own
// expiry, while an older document (which expires earlier) stays refused. A refusal when not;
// otherwise state records it.
Status acceptSerial(TrustState& state, const std::string& address, const SignedDocument& doc, std::int64_t now);

// The whole judgement of a signed document of the given kind from address: openSigned with
// trusted, the kind, then acceptSerial. state changes only when the document is accepted.
Result<SignedDocument> acceptSigned(std::string_view bytes, std::span<const P256Point> trusted, std::string_view kind,
                                    TrustState& state, const std::string& address, std::int64_t now);

}  // namespace runegate
