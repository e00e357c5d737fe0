#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/engine/api/engine.h"
#include "core/engine/api/outcome.h"
#include "core/engine/api/run_lines.h"
#include "core/json/json_escape.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

// A port on 127.0.0.1 where nothing listens: the server, started and stopped, gave it up.
std::string closedAddress() {
    TestServer gone;
    return gone.url("");
}

std::string randomWord(std::mt19937& rng, std::size_t length) {
    static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    static constexpr std::string_view alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string word;
    // A letter first: a client reads "user:123/..." as a port and may look the user up as a host.
    word += letters[std::uniform_int_distribution<std::size_t>(0, letters.size() - 1)(rng)];
    while (word.size() < length) word += alnum[std::uniform_int_distribution<std::size_t>(0, alnum.size() - 1)(rng)];
    return word;
}

constexpr std::size_t userKinds = 11;

// The secret parts of one address, and the address's user information and query made of them.
struct Secrets {
    std::vector<std::string> words;
    std::string userInfo;
    std::string query;
};

// What one case puts before the host: user name and password with the characters that end a
// scrub early, or that no client reads as a password at all; with a query or none.
Secrets secretsFor(std::mt19937& rng, std::size_t userKind, std::size_t queryKind) {
    const std::string user = randomWord(rng, 8), a = randomWord(rng, 8), b = randomWord(rng, 8);
    const std::string longOne = randomWord(rng, 300);
    const std::vector<std::string> userInfos = {
        user + ":" + a,
        user + ":" + a + "\"" + b,
        user + ":" + a + "'" + b,
        user + ":" + a + "<" + b + ">",
        user + ":" + a + " " + b,
        "token:" + longOne,
        user,
        user + ":" + a + "%40:" + b,
        user + ":" + a + "/" + b,
        user + ":" + a + "?" + b,
        user + ":" + a + "#" + b,
    };
    Secrets s;
    s.userInfo = userInfos[userKind];
    s.words = userKind == 5 ? std::vector<std::string>{longOne}
              : userKind == 6 ? std::vector<std::string>{user}
                              : std::vector<std::string>{user, a, b};
    const std::string q = randomWord(rng, 8), r = randomWord(rng, 8);
    switch (queryKind % 3) {
        case 0: break;
        case 1: s.query = "?token=" + q; break;
        default: s.query = "?mail=" + q + "@" + r + "&key=" + r + q; break;
    }
    if (!s.query.empty()) s.words.insert(s.words.end(), {q, r});
    return s;
}

// The first stretch of text (8 bytes, or all of a shorter word) of any secret found in log.
std::optional<std::string> leaked(const std::string& log, const std::vector<std::string>& words) {
    for (const std::string& w : words)
        for (std::size_t i = 0; i + 8 <= w.size() || i == 0; ++i)
            if (auto piece = w.substr(i, 8); log.find(piece) != std::string::npos) return piece;
    return std::nullopt;
}

// A manifest that names mirror, and one file.
std::string manifestNaming(const std::string& mirror) {
    std::string text = R"({"generated":"g","mirrors":[)";
    json::appendJsonString(text, mirror);
    return text + R"(],"files":[{"p":"a.txt","s":5,"h":")" + sha256Hex("hello") + R"(","z":25}]})";
}

// Whatever the address a player types, in whatever letter case, with whatever characters in its
// password, however long, the log keeps neither its user information nor its query: not in the
// addresses it names, not in any error from either HTTP client or the transport, whether the
// address can't be reached, answers 404, or serves an update whose files then fail.
TEST(LogSecretsTest, NoLineOfTheLogHoldsAnAddresssUserInformationOrQuery) {
    const std::vector<std::string> schemes = {"http://", "HTTP://", "Http://", "hTtPs://", "https://", ""};
    const std::uint32_t seed = 20261230;
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    // A live server answers the manifest (naming a mirror with secrets of its own) and fails
    // every file; another answers 404 to everything.
    TestServer live, notFound;
    notFound.fallback(respondWith(404, "no such folder"));
    const std::string closed = closedAddress();
    const std::string hostOf[] = {closed.substr(7), notFound.url("").substr(7), live.url("").substr(7)};
    const Secrets mirrorSecrets = secretsFor(rng, 1, 1);
    live.fallback([&](const TestRequest& r, TestConn& conn) {
        if (r.target.find("manifest.json") == std::string::npos) return conn.respond(503, "busy");
        conn.respond(200, manifestNaming("http://" + mirrorSecrets.userInfo + "@" + hostOf[0] + "/m/" + mirrorSecrets.query));
    });
    int served = 0;  // runs that took the manifest and then failed their file
    for (std::size_t userKind = 0; userKind < userKinds; ++userKind) {
        for (std::size_t k = 0; k < schemes.size(); ++k) {
            // Every scheme, query and host meets every other over the kinds of user information;
            // https only where nothing listens (the test servers speak plain HTTP, and a TLS
            // client would wait for their answer up to its time limit).
            const Secrets s = secretsFor(rng, userKind, k);
            const bool secure = schemes[k].size() == 8;
            const std::string& host = hostOf[secure ? 0 : (userKind + k) % 3];
            const std::string address = schemes[k] + s.userInfo + "@" + host + "/upd/" + s.query;
            SCOPED_TRACE(address);
            TempDir game;
            auto engine = NewEngine(game.path(), address);
            engine->Mirrors = {schemes[(k + 1) % schemes.size()] + s.userInfo + "@" + hostOf[0] + "/mirror/" + s.query};
            engine->RetryWait = [](std::chrono::seconds) {};
            const std::string logPath = game.file("Runegate.log");
            engine->Log = std::make_shared<RunLog>(logPath);

            const auto start = std::chrono::steady_clock::now();
            logStart(engine->Log.get(), "test", "a run");
            logAddresses(engine->Log.get(), *engine);
            auto manifest = engine->FetchManifest(Context::background());
            const std::string outcome =
                manifest ? outcomeText(engine->Sync(Context::background(), *manifest, false), false) : manifest.error().text();
            logEnd(engine->Log.get(), outcome, start);

            const std::string log = readFile(logPath);
            // The log says where the run went and how it failed.
            EXPECT_NE(log.find("update address "), std::string::npos) << log;
            EXPECT_NE(log.find(" (run took "), std::string::npos) << log;
            served += log.find("manifest from ") != std::string::npos && log.find("a.txt: attempt 3 of 3") != std::string::npos;
            std::vector<std::string> words = s.words;
            words.insert(words.end(), mirrorSecrets.words.begin(), mirrorSecrets.words.end());
            if (auto piece = leaked(log, words)) ADD_FAILURE() << "\"" << *piece << "\" in the log:\n" << log;
        }
    }
    EXPECT_GT(served, 0) << "no run got as far as its files";
}

}  // namespace
}  // namespace runegate
