#pragma once
// The rules a signed document must pass against what the trust file keeps: the key (and
// whether a key rotation retired it), the kind, the expiry, the serial, and the channel of
// the news (trust_file.h holds the file itself; key_rotation.h the rotation's own rules).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/documents/manifest.h"
#include "core/platform/ecdsa.h"
#include "core/platform/error.h"
#include "core/signing/signed_document.h"
#include "core/signing/trust_file.h"

namespace runegate {

// Whether a key rotation followed at address retired key there.
bool isRetired(const TrustState& state, const std::string& address, const P256Point& key);

// openSigned with trusted, then the kind and the expiry at the Unix time now. A key retired
// at address is refused whether trusted or not: a pinned key too, once the folder's own
// rotation moved away from it. state is only read.
Result<SignedDocument> openValid(std::string_view bytes, std::span<const P256Point> trusted, std::string_view kind,
                                 const TrustState& state, const std::string& address, std::int64_t now);

// Whether doc may be accepted from address: not older than the highest serial accepted there
// for its kind, nor other signed bytes under that serial, whatever either document's expiry
// (an older document that happens to be valid for longer is still older). Only the folder's
// key rotation sets the serials back (key_rotation.h): the one way out, in the key owner's
// hands, of a serial signed too high. A refusal when not; otherwise state records it.
Status acceptSerial(TrustState& state, const std::string& address, const SignedDocument& doc);

// The whole judgement of a signed document of the given kind from address: openValid, then
// acceptSerial. state changes only when the document is accepted.
Result<SignedDocument> acceptSigned(std::string_view bytes, std::span<const P256Point> trusted, std::string_view kind,
                                    TrustState& state, const std::string& address, std::int64_t now);

// Signed news is for the channel its items name (NewsItem::Channel): once a channel is kept
// for address, every item must name it. An empty list shows nothing and names none.
Status acceptNewsChannel(const std::vector<NewsItem>& news, const TrustState& state, const std::string& address);

}  // namespace runegate
