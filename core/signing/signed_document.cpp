/*
 * Builds and opens the signed text form that carries an update document. Both readers start in
 * envelope, which splits the signature from the bytes it covers; keyLine then takes the key from
 * the front of those bytes. openSigned goes on to check that key against the trusted list, then
 * the signature, and reads kind, serial and expiry last. It reports these three without judging
 * them, so comparing the expiry with the clock is left to its caller. The views it returns point
 * into the caller's bytes, which must outlive them.
 */
#include "core/signing/signed_document.h"

#include <algorithm>
#include <charconv>

#include "core/signing/base64.h"
#include "core/signing/low_s.h"
#include "core/signing/public_key.h"

namespace runegate {

namespace {

constexpr std::string_view firstLine = "runegate-signed 1\n";
constexpr std::size_t signatureTextSize = 88;  // base64 of 64 bytes
// The key line has 4 + 14 + 88 = 106 characters. The bound keeps a large input without line feeds
// from being searched to its end.
constexpr std::size_t maxLine = 128;           // longer than any line of the header

// Reads the line "<word> <value>\n" from the front of rest and returns the value.
std::optional<std::string_view> takeLine(std::string_view& rest, std::string_view word) {
    std::size_t end = rest.substr(0, maxLine).find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = rest.substr(0, end);
    // At least one character of value is required, which positive relies on when it calls front().
    // rest moves on only after a match.
    if (!line.starts_with(word) || line.size() <= word.size() + 1 || line[word.size()] != ' ') return std::nullopt;
    rest.remove_prefix(end + 1);
    return line.substr(word.size() + 1);
}

// A positive decimal without sign, blanks or leading zero that fits 64 signed bits.
std::optional<std::int64_t> positive(std::optional<std::string_view> text) {
    if (!text || text->front() == '0') return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // from_chars takes a minus sign, so "-5" falls to the last test; "12x" leaves end short of the
    // text.
    if (ec != std::errc() || end != text->data() + text->size() || value <= 0) return std::nullopt;
    return value;
}

Error damaged() { return refusal("signature missing or damaged"); }

// The signature and the signed bytes of a document of the right outer form.
struct Envelope {
    P256Signature signature;
    std::string_view signedBytes;
};

Result<Envelope> envelope(std::string_view bytes) {
    if (bytes.size() > static_cast<std::uint64_t>(maxSignedDocumentBytes)) return fail(damaged());
    if (!bytes.starts_with(firstLine)) return fail(damaged());
    std::string_view rest = bytes.substr(firstLine.size());
    auto text = takeLine(rest, "signature");
    auto raw = text && text->size() == signatureTextSize ? decodeBase64(*text) : std::nullopt;
    Envelope out{};
    // 88 characters with a single padding sign would stand for 65 bytes, so the decoded size is
    // checked before the copy into the fixed array.
    if (!raw || raw->size() != out.signature.size()) return fail(damaged());
    std::copy(raw->begin(), raw->end(), out.signature.begin());
    out.signedBytes = rest;
    return out;
}

Result<P256Point> keyLine(std::string_view& rest) {
    auto text = takeLine(rest, "key");
    if (!text) return fail(damaged());
    auto key = parsePublicKey(*text);
    if (!key) return fail(damaged());
    return *key;
}

}  // namespace

const Error& errRefused() {
    static const Error refused("", ErrorKind::Final);
    return refused;
}

Error refusal(std::string why) { return Error::wrap(std::move(why), errRefused()); }

Error unknownKeyRefusal() { return refusal("signed with an unknown key"); }

Result<P256Point> namedKey(std::string_view bytes) {
    auto env = envelope(bytes);
    if (!env) return fail(env.error());
    return keyLine(env->signedBytes);
}

Result<SignedDocument> openSigned(std::string_view bytes, std::span<const P256Point> trusted) {
    auto env = envelope(bytes);
    if (!env) return fail(env.error());
    // A copy for keyLine to advance: env->signedBytes must keep its key line for the signature
    // check.
    std::string_view rest = env->signedBytes;
    auto key = keyLine(rest);
    if (!key) return fail(key.error());
    // The document names its own key, so a matching signature proves nothing until that key is
    // found here. An empty list refuses every document.
    if (std::find(trusted.begin(), trusted.end(), *key) == trusted.end()) return fail(unknownKeyRefusal());
    if (!verifyP256(*key, env->signedBytes, env->signature)) return fail(refusal("bad signature"));

    SignedDocument doc{*key};
    doc.signedBytes = env->signedBytes;
    auto kind = takeLine(rest, "document");
    auto serial = positive(takeLine(rest, "serial"));
    auto expires = positive(takeLine(rest, "expires"));
    if (!kind || !serial || !expires || !rest.starts_with('\n')) return fail(damaged());
    doc.kind = *kind;
    doc.serial = *serial;
    doc.expires = *expires;
    doc.payload = rest.substr(1);
    return doc;
}

Result<std::string> makeSigned(const P256KeyPair& key, std::string_view kind, std::int64_t serial, std::int64_t expires,
                               std::string_view payload) {
    std::string signedBytes = "key " + publicKeyText(key.point) + "\ndocument " + std::string(kind) + "\nserial " +
                              std::to_string(serial) + "\nexpires " + std::to_string(expires) + "\n\n";
    signedBytes += payload;
    auto signature = signP256(key, signedBytes);
    if (!signature) return fail(signature.error());
    // The signature line lies outside the signed bytes, so s can be changed here without signing
    // again.
    return std::string(firstLine) + "signature " + encodeBase64(lowS(*signature)) + "\n" + signedBytes;
}

}  // namespace runegate
