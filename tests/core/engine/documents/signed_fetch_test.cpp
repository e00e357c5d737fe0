/*
 * Checks how signed manifests and news are verified and what the engine remembers about an update
 * folder in Runegate.trust. A test publishes documents on a local server, fetches them with or
 * without a pinned key, then compares the result, the refusal text and the trust file. Nearly all
 * fetches use a new engine on the same game folder, so what one fetch learned reaches the next
 * through the disk. The steps within a test therefore depend on their order: an earlier fetch sets
 * the key, serial or channel that a later one is held to.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/engine/api/engine.h"
#include "core/signing/base64.h"
#include "core/signing/key_rotation.h"
#include "core/signing/public_key.h"
#include "core/signing/signed_document.h"
#include "core/signing/trust_address.h"
#include "support/gzip.h"
#include "support/key_pair.h"
#include "support/signing_vectors.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

// The extra members go straight after the files list, so a non-empty text must start with its own
// comma: ,"channel":"live" gives {"files":[],"channel":"live"}. The long number is the expiry,
// which the trust file repeats at the end of the serial's line.
std::string signedManifest(const std::string& privateKey, std::int64_t serial, const std::string& members) {
    return *makeSigned(pairOf(privateKey), "manifest", serial, 4102444800, R"({"files":[])" + members + "}\n");
}

// The engine against an update folder whose documents the test chooses, with the trust file
// in a fresh game folder.
class SignedFetchTest : public ::testing::Test {
protected:
    TestServer server;
    TempDir game;
    Context ctx = Context::background();

    // Without keys the engine has just the trust file to go by; with keys, these are pinned as a
    // user's setting would be. A new engine for each call keeps memory from standing in for the
    // record on disk.
    std::unique_ptr<Engine> engine(const std::vector<std::string>& keys = {}) {
        auto e = NewEngine(game.path(), server.url("/update/"));
        for (const auto& k : keys) e->PublicKeys.push_back(*parsePublicKey(k));
        return e;
    }
    // Serving a name again replaces its document, which is how a test moves the folder on to its
    // next state.
    void serve(const std::string& name, const std::string& body) { server.route("/update/" + name, respondWith(200, body)); }
    std::string trustFile() const { return game.file("Runegate.trust"); }
    // Compares the path without the query, because the engine adds a changing ?t= to what it asks
    // for.
    bool requested(const std::string& path) const {
        for (const auto& r : server.requests())
            if (r.path == path) return true;
        return false;
    }
};

TEST_F(SignedFetchTest, WithAKeyOnlyTheVerifiedDocumentIsRead) {
    // The plain manifest names a different program, so a mix-up of the two documents would show in
    // the settings. With a pinned key it must not even be requested.
    serve("manifest.json", R"({"settings":{"exe":"evil.exe"},"files":[]})");
    serve("manifest.json.signed", signedSerial5);
    auto m = engine({testPublicKeyA})->FetchManifest(ctx);
    ASSERT_TRUE(m) << m.error().text();
    EXPECT_EQ(m->Settings.GameExe, "system/game.exe");
    EXPECT_FALSE(requested("/update/manifest.json"));
    // The record holds the folder's address, the kind of document and its serial. The space after
    // 5 keeps a serial such as 50 from matching.
    EXPECT_NE(readFile(trustFile()).find("serial " + trustAddress(server.url("/update/")) + " manifest 5 "), std::string::npos);
}

TEST_F(SignedFetchTest, WithAKeyRefusalsChangeNothingOnDisk) {
    struct Row {
        const char* name;
        std::string signedDoc;
    };
    // Changes one letter of the payload, so the text stays readable but no longer fits its
    // signature. This needs signedSerial6 to contain "other.exe".
    std::string altered = signedSerial6;
    altered[altered.find("other.exe")] = 'O';
    // Each row breaks one rule: the signature must fit the payload, the key must be known, the
    // date not past, the serial not below the one taken, the kind must be manifest, and there must
    // be a signature at all.
    const Row rows[] = {{"payload altered", altered}, {"unknown key", signedByB}, {"expired", signedExpired},
                        {"lower serial", signedSerial5}, {"news as manifest", signedNews}, {"plain manifest", payloadSecond}};
    // Serial 6 is taken first, so that serial 5 counts as older and there is a record to compare
    // with after each refusal.
    serve("manifest.json.signed", signedSerial6);
    ASSERT_TRUE(engine({testPublicKeyA})->FetchManifest(ctx));
    const std::string trusted = readFile(trustFile());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        serve("manifest.json.signed", row.signedDoc);
        auto m = engine({testPublicKeyA})->FetchManifest(ctx);
        ASSERT_FALSE(m);
        EXPECT_TRUE(m.error().is(errRefused())) << m.error().text();
        EXPECT_EQ(readFile(trustFile()), trusted);
    }
}

TEST_F(SignedFetchTest, WithAKeyAnUnsignedFolderIsNotTaken) {
    // Only the plain document is published. A pinned key makes the missing signature a refusal
    // instead of a reason to fall back to it.
    serve("manifest.json", payloadFirst);
    auto m = engine({testPublicKeyA})->FetchManifest(ctx);
    ASSERT_FALSE(m);
    EXPECT_TRUE(m.error().is(errRefused()));
    EXPECT_EQ(m.error().text(), "signature missing or damaged");
    // A refusal on first contact must not create a record either, or a folder that was never
    // accepted would leave a trace that later runs obey.
    EXPECT_FALSE(std::filesystem::exists(fsPath(trustFile())));
    // A server out of reach is no refusal: the launcher says it can't reach it.
    auto unreachable = NewEngine(game.path(), "http://127.0.0.1:1/update/");
    unreachable->PublicKeys.push_back(*parsePublicKey(testPublicKeyA));
    auto down = unreachable->FetchManifest(ctx);
    ASSERT_FALSE(down);
    EXPECT_FALSE(down.error().is(errRefused())) << down.error().text();
}

TEST_F(SignedFetchTest, WithoutAKeyTheFirstKeySeenIsKeptAndRequired) {
    // The plain manifest has a "signed" member and no settings. The program name checked below can
    // therefore come only from the signed document.
    serve("manifest.json", R"({"files":[],"signed":"anything"})");
    serve("manifest.json.signed", signedSerial5);
    auto first = engine()->FetchManifest(ctx);
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_EQ(first->Settings.GameExe, "system/game.exe");
    // The key that signed this first document is written down for the folder. The fetches below
    // pin nothing and are refused because of this line alone.
    EXPECT_NE(readFile(trustFile()).find("key " + trustAddress(server.url("/update/")) + " " + testPublicKeyA), std::string::npos);

    // Another key, or the signature stripped: refused from now on, news included.
    serve("manifest.json.signed", signedByB);
    auto swapped = engine()->FetchManifest(ctx);
    ASSERT_FALSE(swapped);
    EXPECT_EQ(swapped.error().text(), "signed with an unknown key");
    // Takes the signature away and leaves a plain manifest in place. A folder with a kept key must
    // not drop back to unsigned updates.
    server.route("/update/manifest.json.signed", respondWith(404, ""));
    serve("manifest.json", payloadSecond);
    auto stripped = engine()->FetchManifest(ctx);
    ASSERT_FALSE(stripped);
    EXPECT_EQ(stripped.error().text(), "signature missing or damaged");
    // The key was learned from a manifest, yet it binds news as well: the plain list is refused,
    // and the signed one, which is empty, is taken.
    serve("news.json", R"([{"title":"unsigned"}])");
    EXPECT_FALSE(engine()->FetchNews(ctx, ""));
    serve("news.json.signed", signedNews);
    auto news = engine()->FetchNews(ctx, "");
    ASSERT_TRUE(news) << news.error().text();
    EXPECT_TRUE(news->empty());
}

TEST_F(SignedFetchTest, WithoutAKeyAnUnsignedFolderWorksAsBefore) {
    serve("manifest.json", payloadFirst);
    serve("news.json", R"([{"title":"hello"}])");
    auto e = engine();
    ASSERT_TRUE(e->FetchManifest(ctx));
    auto news = e->FetchNews(ctx, "");
    ASSERT_TRUE(news) << news.error().text();
    EXPECT_EQ(news->at(0).Title, "hello");
    // One request for each document: the engine doesn't probe for signed versions when the folder
    // gives no sign of having them. No trust file is made, so the folder may still start signing
    // later.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(fsPath(trustFile())));
}

// A key given once (the INI's, or --public-key) holds the folder after it is taken away.
TEST_F(SignedFetchTest, APinnedKeyIsKeptAndHoldsWithoutThePin) {
    serve("manifest.json.signed", signedSerial5);
    // The pin is given in this call only. The key must get into the trust file here, because the
    // engines below are built without it.
    ASSERT_TRUE(engine({testPublicKeyA})->FetchManifest(ctx));
    EXPECT_NE(readFile(trustFile()).find(testPublicKeyA), std::string::npos);
    serve("manifest.json", payloadSecond);
    // Signed by B and served beside a plain manifest, so neither the new signature nor the
    // unsigned document may get past the kept key.
    serve("manifest.json.signed", signedByB);
    auto swapped = engine()->FetchManifest(ctx);
    ASSERT_FALSE(swapped);
    EXPECT_EQ(swapped.error().text(), "signed with an unknown key");
    server.route("/update/manifest.json.signed", respondWith(404, ""));
    auto stripped = engine()->FetchManifest(ctx);
    ASSERT_FALSE(stripped);
    EXPECT_EQ(stripped.error().text(), "signature missing or damaged");
    // The same folder spelled otherwise is the same record.
    auto respelled = NewEngine(game.path(), server.url("/update"))->FetchManifest(ctx);
    // The base lacks its trailing slash here. If the record were looked up by the raw text, this
    // spelling would find no key and the plain manifest would be taken.
    ASSERT_FALSE(respelled);
    EXPECT_TRUE(respelled.error().is(errRefused()));
}

TEST_F(SignedFetchTest, ARecordThatCantBeWrittenFailsTheRun) {
    // Puts a folder, with another folder inside it, where the temporary trust file has to be
    // written. A simple delete can't clear a folder that isn't empty, so the write fails.
    std::filesystem::create_directories(fsPath(game.file("Runegate.trust.tmp/in-the-way")));
    serve("manifest.json.signed", signedSerial5);
    // The document itself is good. It is still refused, since accepting a serial that can't be
    // recorded would let an older document through next time.
    auto m = engine({testPublicKeyA})->FetchManifest(ctx);
    ASSERT_FALSE(m);
    EXPECT_TRUE(m.error().is(errRefused()));
    EXPECT_TRUE(m.error().text().starts_with("Runegate.trust can't be written")) << m.error().text();
}

// A damaged record switches nothing off: updates are refused until it is whole again.
TEST_F(SignedFetchTest, ADamagedRecordRefusesEvenAnUnsignedFolder) {
    // The key line ends after the address, where a whole record goes on with the key itself.
    const std::string damaged = "runegate-trust 2\r\nkey " + server.url("/update/") + "\r\n";
    writeFile(trustFile(), damaged);
    serve("manifest.json", payloadFirst);
    auto m = engine()->FetchManifest(ctx);
    ASSERT_FALSE(m);
    EXPECT_TRUE(m.error().is(errRefused()));
    EXPECT_EQ(m.error().text(), "Runegate.trust is damaged");
    EXPECT_FALSE(engine()->FetchNews(ctx, ""));
    // The record is read before anything is asked of the server, so a damaged one stops both
    // fetches without a request. The file is also left byte for byte as it was, not repaired or
    // replaced.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(readFile(trustFile()), damaged);
}

TEST_F(SignedFetchTest, AFolderIsHeldToItsChannel) {
    struct Step {
        const char* name;
        std::string doc;
        std::string refusal;  // empty: taken
    };
    // The steps share one trust file and build on each other. Serials rise from 10 to 15 so that
    // age is never the cause of a refusal. No channel is accepted until "live" is recorded at 11;
    // from then on a missing channel counts as the default and is refused like "test". "a b" fails
    // as a name because of its space.
    const Step steps[] = {
        {"signed before channels: the default", signedManifest(testPrivateKeyA, 10, ""), ""},
        {"the first named channel is taken", signedManifest(testPrivateKeyA, 11, R"(,"channel":"live")"), ""},
        {"another channel", signedManifest(testPrivateKeyA, 12, R"(,"channel":"test")"),
         "the update is for another channel (test, not live)"},
        {"the default again", signedManifest(testPrivateKeyA, 13, ""),
         "the update is for another channel (the default, not live)"},
        {"no channel name", signedManifest(testPrivateKeyA, 14, R"(,"channel":"a b")"), "the update names no valid channel"},
        {"the folder's channel", signedManifest(testPrivateKeyA, 15, R"(,"channel":"live")"), ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        serve("manifest.json.signed", step.doc);
        // Before the first step there is no file, and empty text stands for that.
        const std::string before = std::filesystem::exists(fsPath(trustFile())) ? readFile(trustFile()) : "";
        auto m = engine({testPublicKeyA})->FetchManifest(ctx);
        if (step.refusal.empty()) {
            ASSERT_TRUE(m) << m.error().text();
        } else {
            ASSERT_FALSE(m);
            EXPECT_EQ(m.error().text(), step.refusal);
            // A refused step must leave the channel and the serial alone, or the last step could
            // not be taken again under "live".
            EXPECT_EQ(readFile(trustFile()), before);
        }
    }
    EXPECT_NE(readFile(trustFile()).find("channel https://127.0.0.1:"), std::string::npos);
}

// The old key's statement moves a launcher that trusts it to the new key, and only that.
TEST_F(SignedFetchTest, AKeyRotationStatementIsFollowed) {
    serve("manifest.json", R"({"files":[],"signed":"a"})");
    serve("manifest.json.signed", signedSerial5);
    ASSERT_TRUE(engine()->FetchManifest(ctx));  // key A trusted on first use

    // Makes a rotation statement: the first key signs it and the second is the one it names as
    // successor. Its serial is 6, which the record shows again once the statement is followed.
    auto statement = [](const std::string& by, const std::string& names) {
        return *makeSigned(pairOf(by), rotationKind, 6, 4102444800, rotationPayload(*parsePublicKey(names)));
    };
    // The folder is now signed with B while the record still holds A, so each fetch below depends
    // on what the rotation statement says.
    serve("manifest.json.signed", signedByB);
    struct Row {
        const char* name;
        std::string statement;  // empty: none published
    };
    // The new key can't vouch for itself; a statement by A that names A doesn't cover the
    // manifest's signer B; and a document signed by A is no statement if its kind is manifest.
    const Row refused[] = {{"no statement", ""},
                           {"signed by the new key itself", statement(testPrivateKeyB, testPublicKeyB)},
                           {"naming another key", statement(testPrivateKeyA, testPublicKeyA)},
                           {"a manifest in its place", signedSerial6}};
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        if (row.statement.empty())
            server.route("/update/key-rotation.signed", respondWith(404, ""));
        else
            serve("key-rotation.signed", row.statement);
        auto m = engine()->FetchManifest(ctx);
        ASSERT_FALSE(m);
        EXPECT_TRUE(m.error().is(errRefused())) << m.error().text();
    }
    // Signed by the kept key A and naming B, which signed the manifest: both links hold, so the
    // fetch succeeds and the record changes.
    serve("key-rotation.signed", statement(testPrivateKeyA, testPublicKeyB));
    auto moved = engine()->FetchManifest(ctx);
    ASSERT_TRUE(moved) << moved.error().text();
    const std::string address = trustAddress(server.url("/update/"));
    EXPECT_NE(readFile(trustFile()).find("key " + address + " " + testPublicKeyB), std::string::npos);
    // The old key stays in the record as retired, with the statement's serial 6. That entry lets
    // later fetches tell a retired key from an unknown one.
    EXPECT_NE(readFile(trustFile()).find("serial " + address + " retired:" + testPublicKeyA + " 6 "), std::string::npos);
    // From now on the new key holds the folder; the old one no longer does.
    serve("manifest.json.signed", signedManifest(testPrivateKeyA, 9, ""));
    // Serial 9 is above the statement's 6 and A's signature is good, so the retired key is the
    // reason left for the refusal.
    auto old = engine()->FetchManifest(ctx);
    ASSERT_FALSE(old);
    EXPECT_EQ(old.error().text(), "signed with a key retired by the folder's key rotation");
}

// A pinned key too is retired by the rotation the record followed away from it: a leaked
// old key can neither sign a build nor move the folder to another key.
TEST_F(SignedFetchTest, APinnedKeyIsRetiredByTheRotationFollowed) {
    serve("manifest.json.signed", signedSerial5);
    ASSERT_TRUE(engine({testPublicKeyA})->FetchManifest(ctx));
    serve("manifest.json.signed", signedByB);
    serve("key-rotation.signed",
          *makeSigned(pairOf(testPrivateKeyA), rotationKind, 7, 4102444800, rotationPayload(*parsePublicKey(testPublicKeyB))));
    // The pin still says A, but the statement signed by A leads to B, so the manifest signed by B
    // is taken.
    auto moved = engine({testPublicKeyA})->FetchManifest(ctx);
    ASSERT_TRUE(moved) << moved.error().text();
    // With the statement withdrawn, the next fetch shows that the record alone carries the move to
    // B.
    server.route("/update/key-rotation.signed", respondWith(404, ""));
    ASSERT_TRUE(engine({testPublicKeyA})->FetchManifest(ctx));  // B alone from now on
    const std::string trusted = readFile(trustFile());

    // A third key, unknown to both the pin and the record, for the old key to name as its
    // successor.
    auto attacker = generateP256();
    ASSERT_TRUE(attacker);
    struct Row {
        const char* name;
        std::string manifest;
        std::string statement;  // empty: none published
    };
    // Serials 90 and 91 lie far above those used before, so age can't explain the refusals. In the
    // second row the manifest and the statement agree with each other; it fails because A, which
    // signed the statement, is already retired.
    const Row rows[] = {
        {"a build signed with the old key", signedManifest(testPrivateKeyA, 90, ""), ""},
        {"the old key naming another", *makeSigned(*attacker, "manifest", 91, 4102444800, payloadFirst),
         *makeSigned(pairOf(testPrivateKeyA), rotationKind, 91, 4102444800, rotationPayload(attacker->point))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        serve("manifest.json.signed", row.manifest);
        // The first row relies on the 404 set above. A row with a statement has to come after it,
        // as nothing takes a statement down again.
        if (!row.statement.empty()) serve("key-rotation.signed", row.statement);
        // The outcome must be the same with A pinned and with no pin: a pin doesn't bring a
        // retired key back.
        for (const auto& pins : {std::vector<std::string>{testPublicKeyA}, std::vector<std::string>{}}) {
            auto m = engine(pins)->FetchManifest(ctx);
            ASSERT_FALSE(m);
            EXPECT_EQ(m.error().text(), "signed with a key retired by the folder's key rotation");
            EXPECT_EQ(readFile(trustFile()), trusted);
        }
    }
}

// A document older than one taken stays refused after the newer one has expired.
TEST_F(SignedFetchTest, AnOlderDocumentIsRefusedOnceTheNewerOneExpired) {
    serve("manifest.json.signed", signedSerial6);
    ASSERT_TRUE(engine({testPublicKeyA})->FetchManifest(ctx));
    // Time passes: serial 6's document, as its record says, has expired.
    std::string record = readFile(trustFile());
    // The space and the line end tie the match to the last field of a line, so the same digits
    // elsewhere would not be touched.
    const std::string expiry = " 4102444800\n";
    ASSERT_NE(record.find(expiry), std::string::npos);
    // Only the date changes; the serial stays 6, so the record now describes a newer document that
    // has run out.
    record.replace(record.find(expiry), expiry.size(), " 1700000000\n");
    writeFile(trustFile(), record);
    serve("manifest.json.signed", signedSerial5);
    auto older = engine({testPublicKeyA})->FetchManifest(ctx);
    ASSERT_FALSE(older);
    EXPECT_EQ(older.error().text(), "older than an update already accepted");
    // The expired entry must stay in the file. If it were dropped, serial 5 would have nothing
    // newer to be measured against.
    EXPECT_EQ(readFile(trustFile()), record);
}

// Only a regular file is a trust file; anything else there refuses the folder, signed or not.
TEST_F(SignedFetchTest, ATrustFileThatIsNoRegularFileRefusesTheFolder) {
    // An unsigned folder like this one is accepted when no trust file exists, so a check that
    // mistook the odd entry for a missing file would let the fetch succeed.
    serve("manifest.json", payloadFirst);
    const auto at = fsPath(trustFile());
    struct Row {
        const char* name;
        std::function<void()> make;
    };
    // An existence test that follows links reports the first link as no file at all, and /dev/null
    // opens but reads as empty. Both could pass for "nothing recorded yet".
    const Row rows[] = {
        {"a folder", [&] { std::filesystem::create_directories(at); }},
#ifndef _WIN32
        {"a link to a missing file", [&] { std::filesystem::create_symlink(fsPath(game.file("nowhere")), at); }},
        {"a link to /dev/null", [&] { std::filesystem::create_symlink("/dev/null", at); }},
#endif
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes a link itself and not its target, so one row's entry is gone before the next is
        // made.
        std::filesystem::remove_all(at);
        row.make();
        auto m = engine()->FetchManifest(ctx);
        ASSERT_FALSE(m);
        EXPECT_TRUE(m.error().is(errRefused()));
        EXPECT_EQ(m.error().text(), "Runegate.trust is damaged");
    }
    EXPECT_TRUE(server.requests().empty());
}

// Signed news is taken only for the channel the folder's manifests are for.
TEST_F(SignedFetchTest, NewsIsHeldToTheFoldersChannel) {
    // The channel is a member of the news item, not of the document around it, so the item's text
    // decides which channel the news is for.
    auto news = [](std::int64_t serial, const std::string& item) {
        return *makeSigned(pairOf(testPrivateKeyA), "news", serial, 4102444800, "[" + item + "]\n");
    };
    // Before a channel is kept, news names what it likes.
    serve("manifest.json.signed", signedSerial5);
    // This manifest names no channel, so news for "test" is still accepted below.
    ASSERT_TRUE(engine({testPublicKeyA})->FetchManifest(ctx));
    serve("news.json.signed", news(5, R"({"title":"any","channel":"test"})"));
    ASSERT_TRUE(engine({testPublicKeyA})->FetchNews(ctx, ""));

    // Now "live" is recorded from a manifest, and the news that follows is measured against it.
    serve("manifest.json.signed", signedManifest(testPrivateKeyA, 10, R"(,"channel":"live")"));
    ASSERT_TRUE(engine({testPublicKeyA})->FetchManifest(ctx));
    struct Row {
        const char* name;
        std::string item;
        std::string refusal;  // empty: taken
    };
    const Row rows[] = {
        {"the test channel's news", R"({"title":"test build out","channel":"test"})",
         "the news is for another channel (test, not live)"},
        {"news naming no channel", R"({"title":"unbound"})", "the news is for another channel (the default, not live)"},
        {"the folder's own", R"({"title":"live event","channel":"live"})", ""},
    };
    // Raised before each use, so the rows get 11, 12 and 13, all above the news serial 5 taken
    // earlier; a refusal is then about the channel.
    std::int64_t serial = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        serve("news.json.signed", news(++serial, row.item));
        auto taken = engine({testPublicKeyA})->FetchNews(ctx, "");
        if (row.refusal.empty()) {
            ASSERT_TRUE(taken) << taken.error().text();
            EXPECT_EQ(taken->at(0).Title, "live event");
        } else {
            ASSERT_FALSE(taken);
            EXPECT_EQ(taken.error().text(), row.refusal);
        }
    }
}

// What PLAY starts after a refusal is what the last completed run brought: a run that
// failed leaves the settings of the one before.
TEST_F(SignedFetchTest, TheSettingsOfTheLastCompletedRunAreKept) {
    // Publishes a complete update of one file. The entry must agree with what is served: for
    // system/game.exe the content is 27 bytes, which is "s", "h" is the hash of that content and
    // "z" the size of its gzip form.
    auto build = [&](std::int64_t serial, const std::string& exe) {
        const std::string content = "the game at " + exe;
        const std::string gz = gzipBytes(content);
        const std::string entry = R"({"p":")" + exe + R"(","s":)" + std::to_string(content.size()) + R"(,"h":")" +
                                  sha256Hex(content) + R"(","z":)" + std::to_string(gz.size()) + "}";
        serve("files/" + exe + ".gz", gz);
        const std::string payload = R"({"settings":{"exe":")" + exe + R"("},"files":[)" + entry + "]}\n";
        serve("manifest.json.signed", *makeSigned(pairOf(testPrivateKeyA), "manifest", serial, 4102444800, payload));
    };
    // Does a whole run, fetch then sync. A failed fetch is turned into a sync result with its
    // error, so the callers check one type for either failure. The wait between retries does
    // nothing, which keeps the failing download quick.
    auto run = [&](std::unique_ptr<Engine> e) {
        e->RetryWait = [](std::chrono::seconds) {};
        auto m = e->FetchManifest(ctx);
        if (!m) return SyncResult{0, m.error()};
        return e->Sync(ctx, *m, false);
    };
    // Asks a new engine that has fetched nothing, so the answer comes from what earlier runs left
    // behind.
    auto keptExe = [&] {
        auto kept = engine()->KeptSettings();
        return kept ? kept->GameExe : std::string("(none)");
    };
    EXPECT_EQ(keptExe(), "(none)");
    build(5, "system/game.exe");
    SyncResult first = run(engine({testPublicKeyA}));
    ASSERT_FALSE(first.error) << first.error->text();
    EXPECT_EQ(keptExe(), "system/game.exe");

    build(6, "system/new.exe");
    // Must follow build, which has just served this file. The manifest is good and only the
    // download fails, so settings saved at fetch time would wrongly show new.exe.
    server.route("/update/files/system/new.exe.gz", respondWith(404, ""));
    SyncResult failed = run(engine({testPublicKeyA}));
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(keptExe(), "system/game.exe");
    serve("manifest.json.signed", signedSerial5Other);  // refused: older
    SyncResult refused = run(engine({testPublicKeyA}));
    ASSERT_TRUE(refused.error);
    EXPECT_TRUE(refused.error->is(errRefused())) << refused.error->text();
    EXPECT_EQ(keptExe(), "system/game.exe");

    // Serves the file again in place of the 404, so this run completes and the kept settings move
    // on.
    build(7, "system/new.exe");
    SyncResult completed = run(engine({testPublicKeyA}));
    ASSERT_FALSE(completed.error) << completed.error->text();
    EXPECT_EQ(keptExe(), "system/new.exe");
}

}  // namespace
}  // namespace runegate
