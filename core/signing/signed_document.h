#pragma once
// A document of the update folder (the manifest, the news) together with its signature, as
// one file beside it (manifest.json.signed, news.json.signed), so that no cache or server
// can pair a signature with other bytes:
//
//   runegate-signed 1\n
//   signature <r and s in base64, 88 characters>\n
//   key <public key, as public_key.h writes it>\n      <- the signed bytes begin here
//   document <manifest or news>\n
//   serial <decimal, 1 or more, no leading zero>\n
//   expires <Unix seconds, decimal, no leading zero>\n
//   \n
//   <the document's exact bytes, to the end of the file>
//
// The signature covers everything from the key line to the end. Every line is exactly as
// shown: one space after the word, a line feed alone at its end, no other lines.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/ecdsa.h"
#include "core/platform/error.h"

namespace runegate {

// The largest signed document read: a manifest at the engine's limit, and the header.
inline constexpr std::int64_t maxSignedDocumentBytes = 64 * 1024 * 1024 + 1024;

struct SignedDocument {
    P256Point key;
    std::string kind;  // "manifest" or "news"
    std::int64_t serial = 0;
    std::int64_t expires = 0;   // Unix seconds
    std::string_view payload;  // inside the bytes given to openSigned
    std::string_view signedBytes;  // from the key line to the end, what the signature covers
};

// Marks every refusal of a signed update, wherever it is wrapped; it has no text of its own,
// the refusal's text says why.
const Error& errRefused();
Error refusal(std::string why);
// The refusal of a document or statement signed with a key not trusted here.
Error unknownKeyRefusal();

// The key a document says it is signed with, before anything is verified: for trusting a key
// on first use. Refused when there is no key line of the right form.
Result<P256Point> namedKey(std::string_view bytes);

// Verifies bytes with the key they name, which must be one of trusted, and only then decodes
// the rest. Every failure is a refusal: a document too large, of another form, cut short,
// signed with a key not trusted, or whose signature doesn't match its bytes.
Result<SignedDocument> openSigned(std::string_view bytes, std::span<const P256Point> trusted);

// The signed document as openSigned reads it, its signature in the low-s form (low_s.h).
Result<std::string> makeSigned(const P256KeyPair& key, std::string_view kind, std::int64_t serial, std::int64_t expires,
                               std::string_view payload);

}  // namespace runegate
