/*
 * Runs FetchManifest and FetchNews against a scripted server that offers plain documents, signed
 * ones or both, and checks which one the engine believes. Two modes are covered: an engine given a
 * public key, and one given none that learns a key from the first signed document it accepts. What
 * was learned lives in the trust file in the game folder. Every fetch that depends on an earlier
 * one goes through that file, so the order of serve and fetch calls within a test matters.
 */
#include <gtest/gtest.h>

#include "core/engine/engine.h"
#include "core/signing/public_key.h"
#include "core/signing/signed_document.h"
#include "support/signing_vectors.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace runegate {
namespace {

using namespace testing;

// The engine against an update folder whose documents the test chooses, with the trust file
// in a fresh game folder.
class SignedFetchTest : public ::testing::Test {
protected:
    TestServer server;
    TempDir game;
    Context ctx = Context::background();

    // Each call builds a new engine over the same game folder, so a second call acts like a
    // restart of the program: only what is on disk carries over. The keys must parse, as the
    // result is dereferenced unchecked.
    std::unique_ptr<Engine> engine(const std::vector<std::string>& keys = {}) {
        auto e = NewEngine(game.path(), server.url("/update/"));
        for (const auto& k : keys) e->PublicKeys.push_back(*parsePublicKey(k));
        return e;
    }
    // Serving a name again replaces its earlier answer, which is how a test changes the folder
    // between two fetches.
    void serve(const std::string& name, const std::string& body) { server.route("/update/" + name, respondWith(200, body)); }
    std::string trustFile() const { return game.file("Runegate.trust"); }
    bool requested(const std::string& path) const {
        for (const auto& r : server.requests())
            if (r.path == path) return true;
        return false;
    }
};

TEST_F(SignedFetchTest, WithAKeyOnlyTheVerifiedDocumentIsRead) {
    serve("manifest.json", R"({"settings":{"exe":"evil.exe"},"files":[]})");
    serve("manifest.json.signed", signedSerial5);
    auto m = engine({testPublicKeyA})->FetchManifest(ctx);
    ASSERT_TRUE(m) << m.error().text();
    EXPECT_EQ(m->Settings.GameExe, "system/game.exe");
    EXPECT_FALSE(requested("/update/manifest.json"));
    EXPECT_NE(readFile(trustFile()).find("serial manifest 5 "), std::string::npos);
}

TEST_F(SignedFetchTest, WithAKeyRefusalsChangeNothingOnDisk) {
    struct Row {
        const char* name;
        std::string signedDoc;
    };
    std::string altered = signedSerial6;
    // One letter changes after signing, so the payload no longer fits its signature.
    altered[altered.find("other.exe")] = 'O';
    const Row rows[] = {{"payload altered", altered}, {"unknown key", signedByB}, {"expired", signedExpired},
                        {"lower serial", signedSerial5}, {"news as manifest", signedNews}, {"plain manifest", payloadSecond}};
    // Serial 6 has to be accepted first: signedSerial5 is accepted elsewhere with this same key,
    // and is refused below only because 5 is lower than 6.
    serve("manifest.json.signed", signedSerial6);
    ASSERT_TRUE(engine({testPublicKeyA})->FetchManifest(ctx));
    const std::string trusted = readFile(trustFile());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        serve("manifest.json.signed", row.signedDoc);
        auto m = engine({testPublicKeyA})->FetchManifest(ctx);
        ASSERT_FALSE(m);
        EXPECT_TRUE(m.error().is(errRefused())) << m.error().text();
        // Comparing the whole text shows that no refused row moved the recorded serial or key, so
        // each row starts from the same state.
        EXPECT_EQ(readFile(trustFile()), trusted);
    }
}

TEST_F(SignedFetchTest, WithAKeyAnUnsignedFolderIsNotTaken) {
    serve("manifest.json", payloadFirst);
    auto m = engine({testPublicKeyA})->FetchManifest(ctx);
    ASSERT_FALSE(m);
    EXPECT_TRUE(m.error().is(errRefused()));
    EXPECT_EQ(m.error().text(), "signature missing or damaged");
    EXPECT_FALSE(std::filesystem::exists(fsPath(trustFile())));
    // A server out of reach is no refusal: the launcher says it can't reach it.
    auto unreachable = NewEngine(game.path(), "http://127.0.0.1:1/update/");
    unreachable->PublicKeys.push_back(*parsePublicKey(testPublicKeyA));
    auto down = unreachable->FetchManifest(ctx);
    ASSERT_FALSE(down);
    EXPECT_FALSE(down.error().is(errRefused())) << down.error().text();
}

TEST_F(SignedFetchTest, WithoutAKeyTheFirstKeySeenIsKeptAndRequired) {
    serve("manifest.json", R"({"files":[],"signed":"anything"})");
    serve("manifest.json.signed", signedSerial5);
    auto first = engine()->FetchManifest(ctx);
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_EQ(first->Settings.GameExe, "system/game.exe");
    // The learned key is recorded together with the folder's address.
    EXPECT_NE(readFile(trustFile()).find("key " + testPublicKeyA + " " + server.url("/update/")), std::string::npos);

    // Another key, or the signature stripped: refused from now on, news included.
    serve("manifest.json.signed", signedByB);
    auto swapped = engine()->FetchManifest(ctx);
    ASSERT_FALSE(swapped);
    EXPECT_EQ(swapped.error().text(), "signed with an unknown key");
    // These engines still get no key, so the refusal can come only from the one in the trust file.
    server.route("/update/manifest.json.signed", respondWith(404, ""));
    serve("manifest.json", payloadSecond);
    auto stripped = engine()->FetchManifest(ctx);
    ASSERT_FALSE(stripped);
    EXPECT_EQ(stripped.error().text(), "signature missing or damaged");
    serve("news.json", R"([{"title":"unsigned"}])");
    EXPECT_FALSE(engine()->FetchNews(ctx, ""));
    serve("news.json.signed", signedNews);
    auto news = engine()->FetchNews(ctx, "");
    ASSERT_TRUE(news) << news.error().text();
    // The signed list is empty while the plain one has an entry, so an empty result proves which
    // was read.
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
    // One request for each document: with no key known, an unsigned folder costs no extra request
    // for a signed copy.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(fsPath(trustFile())));
}

}  // namespace
}  // namespace runegate
