#include <gtest/gtest.h>

#include "core/signing/public_key.h"
#include "core/signing/signed_document.h"
#include "core/signing/trust_store.h"
#include "core/platform/sha256.h"
#include "core/signing/base64.h"
#include "core/signing/low_s.h"
#include "core/signing/trust_address.h"
#include "support/temp_dir.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <limits>
#include "support/signing_vectors.h"

namespace runegate {
namespace {

using namespace testing;

// Judgements take this fixed time instead of the clock, so the ready-made documents stay valid, or
// expired, whenever the tests run.
constexpr std::int64_t now = 1800000000;  // 2027-01-15
const std::string address = "https://example.com/update/";

// The result is taken without a check, so pass well-formed key text; bad text has to go to
// parsePublicKey itself.
P256Point key(const std::string& text) { return *parsePublicKey(text); }

// What the trust record keeps of a document: the hash of its signed bytes.
std::string digest(const std::string& bytes) {
    Sha256 sha;
    // The + 1 steps over the newline, so hashing starts at the "k" of the key line and leaves out
    // the signature line above it. Two documents that differ just in their signature get the same
    // digest.
    sha.update(std::string_view(bytes).substr(bytes.find("\nkey ") + 1));
    return sha.hex();
}

// Swaps the whole signature line, up to the newline before the key line, and leaves the signed
// bytes of doc alone. Both texts must hold the two markers.
std::string withSignatureOf(const std::string& doc, const std::string& donor) {
    auto line = [](const std::string& d) { return d.substr(d.find("signature "), d.find("\nkey ") - d.find("signature ")); };
    std::string out = doc;
    return out.replace(out.find("signature "), line(doc).size(), line(donor));
}

// The signature (r, n - s), which verifies as well as (r, s).
P256Signature otherForm(const P256Signature& signature) {
    // n, the order of the P-256 group, with the most significant byte first, like the s it is
    // subtracted from.
    const unsigned char order[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
                                     0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};
    // The copy keeps r, the first 32 bytes; the loop rewrites just s, the last 32.
    P256Signature out = signature;
    int borrow = 0;
    // Subtraction by hand from the last byte up. If s ends in 0x60, the first step is 81 - 96 =
    // -15: 241 is stored and 1 is borrowed from the next byte. As s is below n, no borrow is left
    // at the end.
    for (int i = 31; i >= 0; --i) {
        int digit = order[i] - signature[32 + i] - borrow;
        borrow = digit < 0;
        out[32 + i] = static_cast<unsigned char>(digit + 256 * borrow);
    }
    return out;
}

// One letter changes case, so the length and the header still fit and the signature alone can give
// the change away. The document must contain "game.exe", or the index would be out of range.
std::string alteredPayload(std::string doc) {
    doc[doc.find("game.exe")] = 'G';
    return doc;
}

// Starts as a genuine document and ends past the limit by that document's own length. The refusal
// expected for it is that of a damaged document, not of a bad signature.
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
    // The refusal text tells how far a document got. Changed signed bytes under a readable header
    // give "bad signature"; a header that can't be read, or one of another kind, gives "signature
    // missing or damaged"; complaints about serial and expiry come from documents whose signature
    // holds.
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
    // Key A alone is listed, so signedByB is refused for its key although its signature is
    // genuine.
    const P256Point trusted[] = {key(testPublicKeyA)};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new state for each row keeps one row's acceptance from deciding the next.
        TrustState state;
        if (row.before) state.serials[{address, "manifest"}] = *row.before;
        const TrustState original = state;
        auto doc = acceptSigned(row.bytes, trusted, "manifest", state, address, now);
        if (row.refusal.empty()) {
            ASSERT_TRUE(doc) << doc.error().text();
            // The payload is what follows the first blank line; + 2 skips both newlines.
            EXPECT_EQ(doc->payload, row.bytes.substr(row.bytes.find("\n\n") + 2));
            // Acceptance stores serial, digest and expiry together. For the row that repeats a
            // document this also shows the expiry being filled in, since the record it started
            // from was given none.
            EXPECT_EQ(state.serials.at({address, "manifest"}), (AcceptedSerial{doc->serial, digest(row.bytes), doc->expires}));
        } else {
            ASSERT_FALSE(doc);
            EXPECT_TRUE(doc.error().is(errRefused()));
            EXPECT_EQ(doc.error().text(), row.refusal);
            // A refused document must leave no trace: if its serial were recorded, a forged high
            // one could shut out genuine updates.
            EXPECT_EQ(state, original);
        }
    }
}

TEST(SignedDocument, EveryListedKeyIsTrustedWhileKeysRotate) {
    // B stands first, so the document signed by A passes only if the search goes beyond the first
    // key.
    const P256Point both[] = {key(testPublicKeyB), key(testPublicKeyA)};
    TrustState state;
    auto a = acceptSigned(signedSerial5, both, "manifest", state, address, now);
    ASSERT_TRUE(a) << a.error().text();
    // Both keys share one record per address and kind, so the order matters: serial 7 may follow
    // 5, but 5 after 7 would be refused as older.
    auto b = acceptSigned(signedByB, both, "manifest", state, address, now);
    ASSERT_TRUE(b) << b.error().text();
    EXPECT_EQ(b->serial, 7);
    // The same serials from another address are its own.
    auto elsewhere = acceptSigned(signedSerial5, both, "manifest", state, "http://other/", now);
    // The first address is at serial 7 by now and would refuse serial 5.
    EXPECT_TRUE(elsewhere) << elsewhere.error().text();
}

TEST(SignedDocument, NamedKeyIsTheSigningKey) {
    // No list of keys is passed in: the answer comes from the document's own text, and text
    // without a signature header names none.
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
    // Unlike acceptSigned, this takes neither a state nor a time; kind, serial and expiry are
    // handed back for the caller to judge.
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
    // Each text is a near miss: first letter gone, padding added, cut short, the right prefix
    // before a value that is no key, and a trailing blank, which a single key may not have though
    // a list may.
    for (std::string bad : {std::string(""), testPublicKeyA.substr(1), testPublicKeyA + "=", testPublicKeyA.substr(0, 60),
                            "runegate-p256:" + std::string(88, 'A'), testPublicKeyA + " "}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parsePublicKey(bad));
    }
    // Blanks and tabs around the commas are dropped and the last comma adds no empty key. Empty
    // text is an empty list, not an error, while one bad entry fails the whole list.
    auto list = parsePublicKeys(" " + testPublicKeyA + " ,\t" + testPublicKeyB + ",");
    ASSERT_TRUE(list) << list.error().text();
    EXPECT_EQ(*list, (std::vector<P256Point>{a, key(testPublicKeyB)}));
    EXPECT_TRUE(parsePublicKeys("")->empty());
    EXPECT_FALSE(parsePublicKeys(testPublicKeyA + ",nonsense"));
}

TEST(TrustFile, RoundTripsAndRefusesAnythingElse) {
    TrustState state;
    state.keys["https://example.com/update/"] = key(testPublicKeyA);
    state.keys["https://a%20b/"] = key(testPublicKeyB);
    state.serials[{"https://a%20b/", "news"}] = AcceptedSerial{12, std::string(64, 'f'), 1800000000};
    state.serials[{"https://a%20b/", "manifest"}] = AcceptedSerial{13, "", unknownExpiry};
    state.channels["https://a%20b/"] = "live";
    state.settings["https://a%20b/"] = Settings{"Name with blanks", "", "", "", "", "", "bin/game \"x\".exe"};
    state.retired[{"https://a%20b/", key(testPublicKeyA)}] = AcceptedSerial{11, std::string(64, 'e'), 1800000000};
    std::string text = encodeTrust(state);
    EXPECT_EQ(decodeTrust(text), state);
    for (std::string bad : {std::string(""), text.substr(0, text.size() - 1), text + "serial https://c/ news 1 x 5\n",
                            text + "serial https://c/ retired:nonsense 1 - 5\n",
                            text + "key https://c/ nonsense\n", text + "key http://c/ " + testPublicKeyA + "\n",
                            text + "channel https://c/ a b\n", text + "settings https://c/ {}\n",
                            text + text.substr(text.find('\n') + 1)}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(decodeTrust(bad));
    }
}

// Trust files written by earlier launchers keep their keys and serials, under the address's
// current form; their digests (of the whole file) are unknown now.
TEST(TrustFile, FirstFormIsStillRead) {
    const std::string old = "runegate-trust 1\nkey " + testPublicKeyA + " http://Example.com:80/update\nserial manifest 5 " +
                            std::string(64, 'a') + " http://Example.com:80/update\n";
    auto state = decodeTrust(old);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->keys.at("https://example.com/update/"), key(testPublicKeyA));
    // The 64 letters in the old line come back as an empty digest, because a hash of the whole
    // file could never match one of the signed bytes.
    EXPECT_EQ(state->serials.at({"https://example.com/update/", "manifest"}), (AcceptedSerial{5, "", unknownExpiry}));
    // The document it recorded is taken again, though its hash is now of other bytes.
    auto again = acceptSigned(signedSerial5, std::span(&state->keys.begin()->second, 1), "manifest", *state,
                              "https://example.com/update/", now);
    // Serial 5 meets a record of serial 5. A known but different digest would make this "another
    // update under an accepted serial"; the empty one lets it through.
    EXPECT_TRUE(again) << again.error().text();
}

// A damaged record refuses the updates it guards, naming the file; the settings on its whole
// lines still say what PLAY starts.
TEST(TrustFile, DamagedFileIsARefusalNamingIt) {
    TempDir dir;
    const std::string path = dir.file("Runegate.trust");
    TrustState state;
    state.keys["https://example.com/update/"] = key(testPublicKeyA);
    state.settings["https://example.com/update/"] = Settings{"", "", "", "", "", "", "system/game.exe"};
    const std::string good = encodeTrust(state);
    std::string crlf;
    for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    struct Row {
        const char* name;
        std::string text;
        bool settingsKept;
    };
    // Twenty characters off the end reach into the settings line, so no whole one is left. The
    // carriage returns and the junk spoil the file but leave that line readable.
    const Row rows[] = {{"truncated", good.substr(0, good.size() - 20), false},
                        {"carriage returns", crlf, true},
                        {"a junk line", good + "junk\n", true},
                        {"empty", "", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(path, row.text);
        auto read = readTrust(path);
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().is(errRefused()));
        EXPECT_EQ(read.error().text(), "Runegate.trust is damaged");
        auto kept = readKeptSettings(path, "https://example.com/update/");
        EXPECT_EQ(kept.has_value(), row.settingsKept);
        if (kept) {
            EXPECT_EQ(kept->GameExe, "system/game.exe");
        }
    }
    ASSERT_TRUE(writeTrust(path, state));
    EXPECT_EQ(readTrust(path), state);
    // A missing file is a fresh start with an empty state, whereas the empty file above counts as
    // damaged.
    EXPECT_EQ(readTrust(dir.file("none")), TrustState{});
}

// Only a regular file is a trust file: anything else at its path is a damaged one, never
// "nothing trusted yet" (which would take a stripped folder), and a FIFO holds nobody up.
TEST(TrustFile, AnythingButARegularFileIsDamaged) {
    TempDir dir, elsewhere;
    const std::string path = dir.file("Runegate.trust");
    TrustState state;
    state.keys[address] = key(testPublicKeyA);
    state.settings[address] = Settings{"", "", "", "", "", "", "system/game.exe"};
    writeFile(elsewhere.file("good"), encodeTrust(state));
    const auto at = fsPath(path);
    struct Row {
        const char* name;
        std::function<void()> make;
    };
    const Row rows[] = {
        {"a folder", [&] { std::filesystem::create_directories(at / "inside"); }},
#ifndef _WIN32
        {"a link to a missing file", [&] { std::filesystem::create_symlink(fsPath(elsewhere.file("missing")), at); }},
        {"a link to a trust file", [&] { std::filesystem::create_symlink(fsPath(elsewhere.file("good")), at); }},
        {"a link to /dev/null", [&] { std::filesystem::create_symlink("/dev/null", at); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
#endif
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(at);
        row.make();
        auto read = readTrust(path);
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().is(errRefused()));
        EXPECT_EQ(read.error().text(), "Runegate.trust is damaged");
        EXPECT_FALSE(readKeptSettings(path, address));
    }
    std::filesystem::remove_all(at);
    EXPECT_EQ(readTrust(path), TrustState{});
}

// The settings of a completed run are kept only in a record that a key holds, and a damaged
// file is left as it is.
TEST(TrustFile, SettingsAreKeptOnlyWhereAKeyHoldsTheRecord) {
    TempDir dir;
    const std::string path = dir.file("Runegate.trust");
    const Settings settings{"", "", "", "", "", "", "system/game.exe"};
    ASSERT_TRUE(keepSettings(path, address, settings));
    EXPECT_FALSE(std::filesystem::exists(fsPath(path)));

    TrustState state;
    state.keys[address] = key(testPublicKeyA);
    ASSERT_TRUE(writeTrust(path, state));
    ASSERT_TRUE(keepSettings(path, address, settings));
    ASSERT_TRUE(keepSettings(path, "https://example.com/unsigned/", settings));
    state.settings[address] = settings;
    EXPECT_EQ(readTrust(path), state);

    writeFile(path, "junk");
    auto damaged = keepSettings(path, address, settings);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().text(), "Runegate.trust is damaged");
    EXPECT_EQ(readFile(path), "junk");
}

TEST(TrustAddress, OneRecordPerFolderHoweverItIsSpelled) {
    for (std::string spelling : {"https://example.com/update/", "https://example.com/update", "http://example.com/update/",
                                 "HTTP://Example.COM:80/update", "https://example.com:443/update/"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(trustAddress(spelling), "https://example.com/update/");
    }
    // Other folders, ports and paths stay apart; the path keeps its letter case.
    EXPECT_EQ(trustAddress("https://example.com:8443/update"), "https://example.com:8443/update/");
    // Port 443 is dropped as the default of https, but this address says http, where it is not, so
    // the port stays and the record is a separate one.
    EXPECT_EQ(trustAddress("http://example.com:443/Update"), "https://example.com:443/Update/");
    EXPECT_EQ(trustAddress("https://example.com"), "https://example.com/");
    EXPECT_EQ(trustAddress("http://a b/\xC3\xA9"), "https://a%20b/%C3%A9/");
    // Applying it twice changes nothing: the % of %20 is not escaped again.
    EXPECT_EQ(trustAddress(trustAddress("http://a b/\xC3\xA9")), trustAddress("http://a b/\xC3\xA9"));
}

// (r, n - s) verifies too; it must not make the genuine document look like another one.
TEST(SignedDocument, AReshapedSignatureIsTheSameDocument) {
    P256Signature genuine{};
    // The word and its blank take 10 characters; the 64 bytes of r and s make 88 in base64, as 22
    // groups of four.
    auto text = signedSerial5.substr(signedSerial5.find("signature ") + 10, 88);
    auto raw = *decodeBase64(text);
    std::copy(raw.begin(), raw.end(), genuine.begin());
    P256Signature other = otherForm(genuine);
    ASSERT_NE(other, genuine);
    EXPECT_EQ(lowS(other), lowS(genuine));
    std::string reshaped = signedSerial5;
    reshaped.replace(reshaped.find(text), 88, encodeBase64(other));
    const P256Point trusted[] = {key(testPublicKeyA)};
    TrustState state;
    // The reshaped document is recorded first, so the genuine one then meets its own serial. Were
    // the signature line part of the digest, it would be refused as another update.
    ASSERT_TRUE(acceptSigned(reshaped, trusted, "manifest", state, address, now));
    auto again = acceptSigned(signedSerial5, trusted, "manifest", state, address, now);
    EXPECT_TRUE(again) << again.error().text();
}

TEST(SignedDocument, SigningWritesTheLowForm) {
    auto pair = generateP256();
    ASSERT_TRUE(pair) << pair.error().text();
    // An unadjusted s falls in the low half about every second time, so 16 low ones in a row by
    // luck is a chance of 1 in 65536.
    for (int i = 0; i < 16; ++i) {
        auto doc = makeSigned(*pair, "news", i + 1, now + 60, "[]\n");
        ASSERT_TRUE(doc) << doc.error().text();
        auto raw = *decodeBase64(doc->substr(doc->find("signature ") + 10, 88));
        P256Signature signature{};
        std::copy(raw.begin(), raw.end(), signature.begin());
        EXPECT_TRUE(isLowS(signature));
    }
}

// A document older than one accepted is refused whatever either one's expiry: also once the
// newer one has expired, and when the older one is valid for longer.
TEST(SignedDocument, AnOlderDocumentStaysRefusedWhateverTheExpiries) {
    auto pair = generateP256();
    ASSERT_TRUE(pair) << pair.error().text();
    const P256Point trusted[] = {pair->point};
    auto doc = [&](std::int64_t serial, std::int64_t expires) { return *makeSigned(*pair, "manifest", serial, expires, "{}"); };
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    // What was accepted before: its serial, its expiry, and whether its digest is known (a
    // record of an earlier launcher's has none).
    struct Row {
        const char* name;
        std::int64_t serial;
        std::int64_t expires;
        bool digestKnown;
        std::string bytes;
        std::string refusal;
    };
    const Row rows[] = {
        {"the highest serial, expired", top, now - 1, true, doc(100, now + 1000), "older than an update already accepted"},
        {"the highest serial, valid", top, now + 1, true, doc(100, now + 1000), "older than an update already accepted"},
        {"expiry unknown (an earlier launcher's record)", 200, unknownExpiry, false, doc(100, now + 1000),
         "older than an update already accepted"},
        {"an older document valid for longer, the newer one expired", 200, now - 1, true, doc(100, now + 30 * 86400),
         "older than an update already accepted"},
        {"an older document, itself expired", 200, now - 1, true, doc(100, now - 500), "the update has expired"},
        {"a newer document, the last one expired", 50, now - 1, true, doc(100, now + 1000), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TrustState state;
        state.serials[{address, "manifest"}] =
            AcceptedSerial{row.serial, row.digestKnown ? std::string(64, 'a') : std::string(), row.expires};
        const TrustState before = state;
        auto accepted = acceptSigned(row.bytes, trusted, "manifest", state, address, now);
        if (row.refusal.empty()) {
            ASSERT_TRUE(accepted) << accepted.error().text();
            EXPECT_EQ(state.serials.at({address, "manifest"}).serial, 100);
            EXPECT_EQ(state.serials.at({address, "manifest"}).expires, now + 1000);
        } else {
            ASSERT_FALSE(accepted);
            EXPECT_EQ(accepted.error().text(), row.refusal);
            EXPECT_EQ(state, before);
        }
    }
}

// Once the folder's channel is kept, signed news must name it in every item.
TEST(SignedNews, IsTakenOnlyForTheKeptChannel) {
    auto items = [](std::vector<std::string> channels) {
        std::vector<NewsItem> news;
        for (auto& c : channels) news.push_back(NewsItem{"", "title", "", c});
        return news;
    };
    struct Row {
        const char* name;
        std::string kept;  // empty: none kept yet (a folder signed before channels)
        std::vector<NewsItem> news;
        std::string refusal;
    };
    const Row rows[] = {
        {"every item for the kept channel", "live", items({"live", "live"}), ""},
        {"no items", "live", {}, ""},
        {"no channel kept yet", "", items({"test", ""}), ""},
        {"an item for another channel", "live", items({"live", "test"}), "the news is for another channel (test, not live)"},
        {"an item naming none", "live", items({""}), "the news is for another channel (the default, not live)"},
        {"no channel name", "live", items({std::string(65, 'x')}), "the news names no valid channel"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TrustState state;
        if (!row.kept.empty()) state.channels[address] = row.kept;
        auto taken = acceptNewsChannel(row.news, state, address);
        if (row.refusal.empty()) {
            EXPECT_TRUE(taken) << taken.error().text();
        } else {
            ASSERT_FALSE(taken);
            EXPECT_TRUE(taken.error().is(errRefused()));
            EXPECT_EQ(taken.error().text(), row.refusal);
        }
    }
}

}  // namespace
}  // namespace runegate
