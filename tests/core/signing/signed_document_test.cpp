#include <gtest/gtest.h>

#include "core/signing/public_key.h"
#include "core/signing/signed_document.h"
#include "core/signing/trust_store.h"
#include "core/platform/sha256.h"
#include "support/signing_vectors.h"

namespace runegate {
namespace {

using namespace testing;

constexpr std::int64_t now = 1800000000;  // 2027-01-15
const std::string address = "https://example.com/update/";

P256Point key(const std::string& text) { return *parsePublicKey(text); }

std::string digest(const std::string& bytes) {
    Sha256 sha;
    sha.update(bytes);
    return sha.hex();
}

std::string withSignatureOf(const std::string& doc, const std::string& donor) {
    auto line = [](const std::string& d) { return d.substr(d.find("signature "), d.find("\nkey ") - d.find("signature ")); };
    std::string out = doc;
    return out.replace(out.find("signature "), line(doc).size(), line(donor));
}

std::string alteredPayload(std::string doc) {
    doc[doc.find("game.exe")] = 'G';
    return doc;
}

std::string huge() {
    std::string doc = signedSerial5;
    doc.append(maxSignedDocumentBytes, ' ');
    return doc;
}

// Every case through the whole judgement: the signature, the key, the kind, expiry and serial.
TEST(SignedDocument, AcceptedOrRefusedAsTheyShouldBe) {
    struct Row {
        const char* name;
        std::string bytes;
        std::optional<AcceptedSerial> before;  // what was accepted from the address earlier
        std::string refusal;                   // empty: accepted
    };
    const Row rows[] = {
        {"valid", signedSerial5, std::nullopt, ""},
        {"valid, higher serial than before", signedSerial6, AcceptedSerial{5, digest(signedSerial5)}, ""},
        {"the same document again", signedSerial5, AcceptedSerial{5, digest(signedSerial5)}, ""},
        {"signature of other bytes", withSignatureOf(signedSerial5, signedSerial5Other), std::nullopt, "bad signature"},
        {"payload altered after signing", alteredPayload(signedSerial5), std::nullopt, "bad signature"},
        {"serial altered after signing", [] { std::string d = signedSerial5; return d.replace(d.find("serial 5"), 8, "serial 9"); }(),
         std::nullopt, "bad signature"},
        {"truncated in the payload", signedSerial5.substr(0, signedSerial5.size() - 5), std::nullopt, "bad signature"},
        {"truncated in the header", signedSerial5.substr(0, 160), std::nullopt, "signature missing or damaged"},
        {"truncated in the signature", signedSerial5.substr(0, 40), std::nullopt, "signature missing or damaged"},
        {"unknown key", signedByB, std::nullopt, "signed with an unknown key"},
        {"lower serial", signedSerial5, AcceptedSerial{6, digest(signedSerial6)}, "older than an update already accepted"},
        {"equal serial, other content", signedSerial5Other, AcceptedSerial{5, digest(signedSerial5)},
         "another update under an accepted serial"},
        {"expired", signedExpired, std::nullopt, "the update has expired"},
        {"news served as the manifest", signedNews, std::nullopt, "signature missing or damaged"},
        {"huge", huge(), std::nullopt, "signature missing or damaged"},
        {"garbage", "<html><body>502 Bad Gateway</body></html>", std::nullopt, "signature missing or damaged"},
        {"empty", "", std::nullopt, "signature missing or damaged"},
        {"plain manifest", payloadFirst, std::nullopt, "signature missing or damaged"},
        {"carriage returns", [] { std::string d = signedSerial5; return d.replace(d.find('\n'), 1, "\r\n"); }(), std::nullopt,
         "signature missing or damaged"},
    };
    const P256Point trusted[] = {key(testPublicKeyA)};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TrustState state;
        if (row.before) state.serials[{address, "manifest"}] = *row.before;
        const TrustState original = state;
        auto doc = acceptSigned(row.bytes, trusted, "manifest", state, address, now);
        if (row.refusal.empty()) {
            ASSERT_TRUE(doc) << doc.error().text();
            EXPECT_EQ(doc->payload, row.bytes.substr(row.bytes.find("\n\n") + 2));
            EXPECT_EQ(state.serials.at({address, "manifest"}), (AcceptedSerial{doc->serial, digest(row.bytes)}));
        } else {
            ASSERT_FALSE(doc);
            EXPECT_TRUE(doc.error().is(errRefused()));
            EXPECT_EQ(doc.error().text(), row.refusal);
            EXPECT_EQ(state, original);
        }
    }
}

TEST(SignedDocument, EveryListedKeyIsTrustedWhileKeysRotate) {
    const P256Point both[] = {key(testPublicKeyB), key(testPublicKeyA)};
    TrustState state;
    auto a = acceptSigned(signedSerial5, both, "manifest", state, address, now);
    ASSERT_TRUE(a) << a.error().text();
    auto b = acceptSigned(signedByB, both, "manifest", state, address, now);
    ASSERT_TRUE(b) << b.error().text();
    EXPECT_EQ(b->serial, 7);
    // The same serials from another address are its own.
    auto elsewhere = acceptSigned(signedSerial5, both, "manifest", state, "http://other/", now);
    EXPECT_TRUE(elsewhere) << elsewhere.error().text();
}

TEST(SignedDocument, NamedKeyIsTheSigningKey) {
    EXPECT_EQ(namedKey(signedSerial5), key(testPublicKeyA));
    EXPECT_EQ(namedKey(signedByB), key(testPublicKeyB));
    EXPECT_FALSE(namedKey(payloadFirst));
}

TEST(SignedDocument, MadeDocumentsOpenWithTheirKey) {
    // Signing goes through the platform's library too (mkupdate on Windows uses BCrypt).
    auto pair = generateP256();
    ASSERT_TRUE(pair) << pair.error().text();
    auto doc = makeSigned(*pair, "news", 3, now + 60, "[]\n");
    ASSERT_TRUE(doc) << doc.error().text();
    auto opened = openSigned(*doc, std::span(&pair->point, 1));
    ASSERT_TRUE(opened) << opened.error().text();
    EXPECT_EQ(opened->kind, "news");
    EXPECT_EQ(opened->serial, 3);
    EXPECT_EQ(opened->expires, now + 60);
    EXPECT_EQ(opened->payload, "[]\n");
    const P256Point other[] = {key(testPublicKeyA)};
    EXPECT_FALSE(openSigned(*doc, other));
}

TEST(PublicKey, TextRoundTripsAndOnlyItsOwnFormParses) {
    P256Point a = key(testPublicKeyA);
    EXPECT_EQ(publicKeyText(a), testPublicKeyA);
    EXPECT_EQ(keyId(a).size(), 16u);
    EXPECT_NE(keyId(a), keyId(key(testPublicKeyB)));
    for (std::string bad : {std::string(""), testPublicKeyA.substr(1), testPublicKeyA + "=", testPublicKeyA.substr(0, 60),
                            "runegate-p256:" + std::string(88, 'A'), testPublicKeyA + " "}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parsePublicKey(bad));
    }
    auto list = parsePublicKeys(" " + testPublicKeyA + " ,\t" + testPublicKeyB + ",");
    ASSERT_TRUE(list) << list.error().text();
    EXPECT_EQ(*list, (std::vector<P256Point>{a, key(testPublicKeyB)}));
    EXPECT_TRUE(parsePublicKeys("")->empty());
    EXPECT_FALSE(parsePublicKeys(testPublicKeyA + ",nonsense"));
}

TEST(TrustFile, RoundTripsAndRefusesAnythingElse) {
    TrustState state;
    state.keys["https://example.com/update/"] = key(testPublicKeyA);
    state.keys["http://a b/"] = key(testPublicKeyB);
    state.serials[{"http://a b/", "news"}] = AcceptedSerial{12, std::string(64, 'f')};
    std::string text = encodeTrust(state);
    EXPECT_EQ(decodeTrust(text), state);
    for (std::string bad : {std::string(""), text.substr(0, text.size() - 1), text + "serial news 1 x http://c/\n",
                            text + "key nonsense http://c/\n", text + text.substr(text.find('\n') + 1)}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(decodeTrust(bad));
    }
}

}  // namespace
}  // namespace runegate
