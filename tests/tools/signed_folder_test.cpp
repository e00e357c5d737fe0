/*
 * Plays operator and player against each other: mkupdate builds and signs an update folder, a
 * local server hands it out, and runegate-sync brings a game folder up to date from it. What one
 * run leaves on disk steers the next: the update folder carries the serial and the channel from
 * build to build, and Runegate.trust in the game folder carries what the player has accepted. The
 * order of builds and syncs inside a test is therefore part of what it checks. The fixture is made
 * anew for each test, with empty folders and a fresh operator key, so nothing passes between
 * tests. Refusals are checked by exit code and message, and mostly also by files that must stay as
 * they were.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>

#include "child_process.h"
#include "core/documents/manifest.h"
#include "core/platform/folder_lock.h"
#include "core/platform/fs.h"
#include "core/signing/base64.h"
#include "core/signing/public_key.h"
#include "core/signing/signed_document.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "update_check.h"

namespace runegate {
namespace {

using namespace testing;

// An operator's key made by mkupdate keygen, a game published and signed with it into an
// update folder that the scripted server serves, and an empty game folder for runegate-sync.
class SignedFolderTest : public ::testing::Test {
protected:
    // Keys and the news source live outside the source folder, so they can't end up among the
    // published files. The server reads from the update folder, so a sync sees the latest build
    // without any further setup.
    TempDir keys, source, update, game;
    TestServer server;
    // The operator's public key as keygen prints it, in the form --public-key takes.
    std::string publicKey;

    // The server is pointed at the update folder while that is still empty; each test does its own
    // publishing. A failed assertion here keeps the test body from running.
    void SetUp() override {
        server.fallback(serveFolder(update.path()));
        writeFile(source.file("system/game.exe"), "the game");
        writeFile(source.file("data/a.dat"), "data");
        writeFile(keys.file("news.json"), R"([{"title":"signed news"}])");
        ToolRun made = runTool({mkupdateBin, "keygen", keys.file("operator.key")});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        publicKey = made.out.substr(0, made.out.find('\n'));
    }
    // A signed build with news and no other options. Tests that need an unsigned build, a channel
    // or a rotation call runTool themselves. The exit code is left to the caller, as some builds
    // are meant to fail.
    ToolRun publish(const std::string& key) {
        return runTool({mkupdateBin, "--sign", key, "--news", keys.file("news.json"), source.path(), update.path()});
    }
    // The options go before the two positional arguments, the game folder and the address. The
    // game folder is the same for every call in a test, so a second sync meets the files and the
    // Runegate.trust of the first.
    ToolRun sync(const std::vector<std::string>& options) {
        std::vector<std::string> args{runegateSyncBin};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(game.path());
        args.push_back(server.url("/"));
        return runTool(args);
    }
    // Reads the serial from the document's text without checking the signature, so it works
    // whatever key signed it. The 8 skips the newline, the word and the blank: "\nserial 42\n"
    // gives 42. The document must have such a line.
    std::int64_t serialOf(const std::string& doc) {
        auto at = doc.find("\nserial ") + 8;
        return std::stoll(doc.substr(at, doc.find('\n', at) - at));
    }
};

TEST_F(SignedFolderTest, KeygenWritesAPrivateKeyForItsOwnerAndPrintsThePublicOne) {
    EXPECT_TRUE(parsePublicKey(publicKey)) << publicKey;
    struct stat info{};
    ASSERT_EQ(::stat(keys.file("operator.key").c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: the owner may read and write,
    // others have no access.
    EXPECT_EQ(info.st_mode & 0777, 0600);
    const std::string key = readFile(keys.file("operator.key"));
    // The same path again: keygen has to fail, and the comparison shows that it failed before
    // touching the file.
    ToolRun again = runTool({mkupdateBin, "keygen", keys.file("operator.key")});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(readFile(keys.file("operator.key")), key);  // never over an existing key
}

TEST_F(SignedFolderTest, SignedFolderSyncsWithItsKeyAndEachBuildRaisesTheSerial) {
    ToolRun first = publish(keys.file("operator.key"));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    std::int64_t serial = serialOf(readFile(update.file("manifest.json.signed")));
    // Manifest and news of one build carry the same serial.
    EXPECT_EQ(serialOf(readFile(update.file("news.json.signed"))), serial);
    ASSERT_EQ(publish(keys.file("operator.key")).exitCode, 0);
    // Both builds can fall within one second, so the clock alone would not raise the serial.
    EXPECT_GT(serialOf(readFile(update.file("manifest.json.signed"))), serial);

    ToolRun run = sync({"--public-key", publicKey});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The two files are system/game.exe and data/a.dat; the news is not counted.
    EXPECT_EQ(lines(run.out).back(), "Update complete - 2 file(s) updated. Good luck, have fun!");
    EXPECT_EQ(readFile(game.file("system/game.exe")), "the game");
    // With a key given, the player goes by the signed document and never asks for the plain
    // manifest.
    for (const auto& r : server.requests()) EXPECT_NE(r.path, "/manifest.json");
}

TEST_F(SignedFolderTest, RefusedFoldersChangeNothing) {
    ASSERT_EQ(publish(keys.file("operator.key")).exitCode, 0);
    ToolRun other = runTool({mkupdateBin, "keygen", keys.file("other.key")});
    ASSERT_EQ(other.exitCode, 0) << other.err;
    const std::string otherKey = other.out.substr(0, other.out.find('\n'));
    std::string tampered = readFile(update.file("manifest.json.signed"));
    // Both names have 15 characters, so the document keeps its length and layout and only the
    // signature can give the change away.
    tampered.replace(tampered.find("system/game.exe"), 15, "system/evil.exe");

    struct Row {
        const char* name;
        std::string key;
        std::string signedManifest;  // served in place of the folder's own; empty: the folder's
        std::string refusal;
    };
    const Row rows[] = {
        {"another operator's key", otherKey, "", "signed with an unknown key"},
        {"manifest rewritten on the way", publicKey, tampered, "bad signature"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The route stays once it is set, so the row that needs the folder's own document has to
        // come first.
        if (!row.signedManifest.empty()) server.route("/manifest.json.signed", respondWith(200, row.signedManifest));
        ToolRun run = sync({"--public-key", row.key});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(lines(run.out).back(), "Update refused: " + row.refusal + ". You can still play.") << run.out;
        // The lock file is the only thing a refused run leaves behind: no game file, and no
        // Runegate.trust that would bind the player to the refused key.
        EXPECT_EQ(filesUnder(game.path()), (std::vector<std::string>{lockFileName}));
    }
}

TEST_F(SignedFolderTest, WithoutAKeyTheFirstSignatureSeenIsRequiredAfterwards) {
    ASSERT_EQ(publish(keys.file("operator.key")).exitCode, 0);
    // No key is given, so the player accepts the key that signed this folder and records it in
    // Runegate.trust, which the later runs are held to.
    ToolRun first = sync({});
    ASSERT_EQ(first.exitCode, 0) << first.out;
    const std::vector<std::string> synced = filesUnder(game.path());
    EXPECT_NE(std::find(synced.begin(), synced.end(), "Runegate.trust"), synced.end());
    const std::string trust = readFile(game.file("Runegate.trust"));

    // The game changes on a host that now serves it unsigned, or with the signed copy rewritten.
    writeFile(source.file("system/game.exe"), "another game");
    // An unsigned build: the plain manifest now describes the new game, while manifest.json.signed
    // is still the one from the first build.
    ASSERT_EQ(runTool({mkupdateBin, source.path(), update.path()}).exitCode, 0);
    std::string tampered = readFile(update.file("manifest.json.signed"));
    // The 8 is the size of "the game"; "another game" would have 12. One digit replaces another,
    // so the document still reads well and only its signature is wrong.
    tampered.replace(tampered.find("\"s\":8"), 6, "\"s\":9");
    for (bool stripped : {true, false}) {
        SCOPED_TRACE(stripped ? "signature stripped" : "signed copy rewritten");
        if (stripped)
            server.route("/manifest.json.signed", respondWith(404, ""));
        else
            server.route("/manifest.json.signed", respondWith(200, tampered));
        // Again without a key, so the refusal rests on Runegate.trust alone. A plain manifest that
        // is there to be had must not be taken in place of the signed one.
        ToolRun run = sync({});
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_EQ(lines(run.out).back(), std::string("Update refused: ") +
                                             (stripped ? "signature missing or damaged" : "bad signature") +
                                             ". You can still play.");
        EXPECT_EQ(readFile(game.file("system/game.exe")), "the game");
        // A refused run must not alter the record either, or the next run would judge by something
        // else.
        EXPECT_EQ(readFile(game.file("Runegate.trust")), trust);
    }
}

// The key pair in a private key file of mkupdate keygen: the 32-byte secret, then the point.
P256KeyPair keyPairIn(const std::string& path) {
    // The Base64 text stands between the first colon and the end of the first line. It decodes to
    // 97 bytes, 32 for the secret and 65 for the point, which is the length of an uncompressed
    // P-256 point: a format byte and two coordinates of 32 bytes. The file must be one that keygen
    // wrote.
    std::string text = readFile(path);
    auto raw = *decodeBase64(text.substr(text.find(':') + 1, text.find('\n') - text.find(':') - 1));
    P256KeyPair pair{};
    std::copy_n(raw.begin(), 32, pair.secret.begin());
    std::copy_n(raw.begin() + 32, 65, pair.point.begin());
    return pair;
}

// The next serial rises above the folder's last, whatever key signed it and whether or not
// it has expired (launchers hold to it either way), and never passes the highest there is.
TEST_F(SignedFolderTest, TheNextSerialRisesAboveTheFoldersLastWhateverItsKey) {
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    const std::int64_t now = std::time(nullptr);
    ASSERT_EQ(runTool({mkupdateBin, "keygen", keys.file("other.key")}).exitCode, 0);
    // Puts a validly signed document with a chosen serial and expiry where the next build looks
    // for the folder's last one. The payload is an empty object, since only the serial matters
    // here.
    auto plant = [&](const std::string& key, std::int64_t serial, std::int64_t expires) {
        writeFile(update.file("manifest.json.signed"), *makeSigned(keyPairIn(key), "manifest", serial, expires, "{}"));
    };
    struct Row {
        const char* name;
        std::string key;
        std::int64_t serial;
        std::int64_t expires;
    };
    // Each serial lies well ahead of the clock and of what the row before left. A result of
    // exactly serial + 1 can therefore come only from the planted document.
    const Row rows[] = {
        {"another key's", keys.file("other.key"), now + 100000, now + 86400},
        {"expired", keys.file("operator.key"), now + 200000, now - 86400},
        {"another key's, expired", keys.file("other.key"), now + 300000, now - 86400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        plant(row.key, row.serial, row.expires);
        ToolRun ours = publish(keys.file("operator.key"));
        ASSERT_EQ(ours.exitCode, 0) << ours.err;
        EXPECT_EQ(serialOf(readFile(update.file("manifest.json.signed"))), row.serial + 1);
    }
    std::string damaged = *makeSigned(keyPairIn(keys.file("other.key")), "manifest", top - 1, now + 86400, "{}");
    // Changing the payload's brace breaks the signature. If the serial were still believed, the
    // next one would be top; instead it has to follow the clock. The bound of 2^40 is about
    // 1.1e12, roomy for seconds since 1970 and far below top, which is about 9.2e18.
    writeFile(update.file("manifest.json.signed"), damaged.replace(damaged.rfind('{'), 1, "["));
    ASSERT_EQ(publish(keys.file("operator.key")).exitCode, 0);
    EXPECT_LT(serialOf(readFile(update.file("manifest.json.signed"))), std::int64_t{1} << 40);

    // One step below the limit, so the next build still succeeds and lands exactly on top. The one
    // after it has nowhere to rise to: it must fail, point to the rotation option and leave the
    // signed manifest as it is.
    plant(keys.file("other.key"), top - 1, now + 86400);
    ASSERT_EQ(publish(keys.file("operator.key")).exitCode, 0);
    EXPECT_EQ(serialOf(readFile(update.file("manifest.json.signed"))), top);
    ToolRun past = publish(keys.file("operator.key"));
    EXPECT_EQ(past.exitCode, 1);
    EXPECT_NE(past.err.find("highest serial"), std::string::npos) << past.err;
    EXPECT_NE(past.err.find("--rotate-from"), std::string::npos) << past.err;
    EXPECT_EQ(serialOf(readFile(update.file("manifest.json.signed"))), top);
    // A rotation starts the players' serials again, and the folder's with them.
    ToolRun rotated = runTool({mkupdateBin, "--sign", keys.file("other.key"), "--rotate-from", keys.file("operator.key"),
                               source.path(), update.path()});
    ASSERT_EQ(rotated.exitCode, 0) << rotated.err;
    EXPECT_LT(serialOf(readFile(update.file("manifest.json.signed"))), std::int64_t{1} << 40);
}

// A folder's channel is the one the operator named, kept by every later build whatever key
// signs it and whether the last signature has expired; never the folder's own name.
TEST_F(SignedFolderTest, AFoldersChannelIsTheOneNamedAndKeptByEveryBuild) {
    ASSERT_EQ(runTool({mkupdateBin, "keygen", keys.file("other.key")}).exitCode, 0);
    TempDir elsewhere;
    const std::string release = elsewhere.file("release");
    const std::int64_t past = std::time(nullptr) - 86400;
    // The payload is the current manifest, so the channel stays in it; just the signature's time
    // has run out.
    auto expire = [&] {  // the folder's signed manifest as it is, but expired yesterday
        writeFile(update.file("manifest.json.signed"),
                  *makeSigned(keyPairIn(keys.file("operator.key")), "manifest", past - 1, past,
                              readFile(update.file("manifest.json"))));
    };
    struct Row {
        const char* name;
        std::vector<std::string> options;  // before the folders
        std::string folder;
        std::function<void()> before;
        std::string channel;  // what the manifest names afterwards
    };
    const std::string key = keys.file("operator.key"), other = keys.file("other.key");
    // The rows are one sequence, each starting from the folder the row before left, so their order
    // matters. The first runs before a channel was ever named; the third names live, and the later
    // ones show that it stays. The second builds into a folder called release, which must not
    // become its channel.
    const Row rows[] = {
        {"never named", {"--sign", key}, update.path(), {}, ""},
        {"built into another folder", {"--sign", key}, release, {}, ""},
        {"named", {"--sign", key, "--channel", "live"}, update.path(), {}, "live"},
        {"rebuilt", {"--sign", key}, update.path(), {}, "live"},
        {"rebuilt unsigned", {}, update.path(), {}, "live"},
        {"after the signature expired", {"--sign", key}, update.path(), expire, "live"},
        {"signed with another key", {"--sign", other}, update.path(), {}, "live"},
        {"named the same again", {"--sign", key, "--channel", "live"}, update.path(), {}, "live"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty std::function tests false; calling it would throw.
        if (row.before) row.before();
        std::vector<std::string> argv = {mkupdateBin};
        argv.insert(argv.end(), row.options.begin(), row.options.end());
        argv.insert(argv.end(), {source.path(), row.folder});
        ToolRun run = runTool(argv);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        auto manifest = readManifest(row.folder);
        ASSERT_TRUE(manifest) << manifest.error().text();
        EXPECT_EQ(manifest->Channel, row.channel);
        // The parsed Channel is an empty string whether the member is absent or empty, so the text
        // of the file is searched to tell the two apart.
        const bool named = readFile(joinPath(row.folder, "manifest.json")).find("\"channel\"") != std::string::npos;
        EXPECT_EQ(named, !row.channel.empty());  // none at all, not an empty one
    }

}

// A player takes the folder on channel live; another name is refused until it is asked for,
// and then players of the old one refuse the folder as --change-channel's help says.
TEST_F(SignedFolderTest, AnotherChannelTakesChangeChannelAndItsPlayersRefuseTheFolder) {
    const std::string key = keys.file("operator.key");
    ASSERT_EQ(runTool({mkupdateBin, "--sign", key, "--channel", "live", source.path(), update.path()}).exitCode, 0);
    // The first sync records the channel live in Runegate.trust, which the refusal further down
    // depends on.
    ASSERT_EQ(sync({}).exitCode, 0);
    const std::string before = readFile(update.file("manifest.json"));
    ToolRun renamed = runTool({mkupdateBin, "--sign", key, "--channel", "test", source.path(), update.path()});
    EXPECT_EQ(renamed.exitCode, 1);
    EXPECT_EQ(lastLine(renamed.err), "mkupdate: the update folder is on channel \"live\" (its manifest.json says so): "
                                     "players who took it would refuse channel \"test\"; to move the folder anyway, use "
                                     "--change-channel test");
    // The refused build must leave the manifest byte for byte as it was, or players on live would
    // be cut off by a command that failed.
    EXPECT_EQ(readFile(update.file("manifest.json")), before);
    ToolRun changed = runTool({mkupdateBin, "--sign", key, "--change-channel", "test", source.path(), update.path()});
    ASSERT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_EQ(lastLine(changed.out), "mkupdate: the folder is now on channel test, no longer live: launchers that took "
                                     "live refuse it until their player deletes Runegate.trust");
    EXPECT_EQ(readManifest(update.path())->Channel, "test");

    ToolRun refused = sync({});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(lastLine(refused.out), "Update refused: the update is for another channel (test, not live). You can still play.");
    // remove returns true only if the file was there, so this also shows that the refused sync had
    // kept it. Without it the next sync is a first contact again, which takes whatever channel the
    // folder names.
    ASSERT_TRUE(std::filesystem::remove(game.file("Runegate.trust")));
    ToolRun taken = sync({});
    EXPECT_EQ(taken.exitCode, 0) << taken.out;
}

// An operator moves to a new key with one build; players who trusted the old one follow.
TEST_F(SignedFolderTest, PlayersFollowAKeyRotation) {
    ASSERT_EQ(publish(keys.file("operator.key")).exitCode, 0);
    ToolRun first = sync({});
    ASSERT_EQ(first.exitCode, 0) << first.out;
    ToolRun made = runTool({mkupdateBin, "keygen", keys.file("new.key")});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string newKey = made.out.substr(0, made.out.find('\n'));
    // Changed content gives the sync something to fetch, so finding it in the game folder proves
    // that the build signed with the new key was taken.
    writeFile(source.file("data/a.dat"), "new data");
    ToolRun rotated = runTool({mkupdateBin, "--sign", keys.file("new.key"), "--rotate-from", keys.file("operator.key"),
                               source.path(), update.path()});
    ASSERT_EQ(rotated.exitCode, 0) << rotated.err;
    ASSERT_TRUE(std::filesystem::exists(update.file("key-rotation.signed")));

    // First the player who trusted on first use, then one who names the old key. Both use the same
    // game folder, so in the second round Runegate.trust already holds the new key, and the old
    // one on the command line must not undo that.
    for (const auto& options : {std::vector<std::string>{}, {"--public-key", publicKey}}) {
        ToolRun run = sync(options);
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(readFile(game.file("data/a.dat")), "new data");
        EXPECT_NE(readFile(game.file("Runegate.trust")).find(newKey), std::string::npos);
    }
}

// A player whose INI names the old key follows the rotation, and from then on refuses that
// key as a player who trusted on first use does: a leaked old key signs nothing they take.
TEST_F(SignedFolderTest, APinnedPlayerRefusesTheKeyItRotatedAwayFrom) {
    ASSERT_EQ(publish(keys.file("operator.key")).exitCode, 0);
    ASSERT_EQ(sync({"--public-key", publicKey}).exitCode, 0);
    ASSERT_EQ(runTool({mkupdateBin, "keygen", keys.file("new.key")}).exitCode, 0);
    ToolRun rotated = runTool({mkupdateBin, "--sign", keys.file("new.key"), "--rotate-from", keys.file("operator.key"),
                               source.path(), update.path()});
    ASSERT_EQ(rotated.exitCode, 0) << rotated.err;
    ToolRun followed = sync({"--public-key", publicKey});
    ASSERT_EQ(followed.exitCode, 0) << followed.out;
    // With the rotation statement gone, only what the player recorded while following it links the
    // old key to the new one. The next sync has to succeed on Runegate.trust alone, although the
    // command line still names the old key.
    std::filesystem::remove(update.file("key-rotation.signed"));
    writeFile(source.file("data/a.dat"), "signed with the new key alone");
    ASSERT_EQ(publish(keys.file("new.key")).exitCode, 0);
    ToolRun newKeyAlone = sync({"--public-key", publicKey});
    ASSERT_EQ(newKeyAlone.exitCode, 0) << newKeyAlone.out;
    // The state after the rotation, which the refused runs below must leave untouched.
    const std::string trust = readFile(game.file("Runegate.trust"));

    // The old key leaks: a build signed with it, and a statement moving the folder to the
    // attacker's key.
    ASSERT_EQ(runTool({mkupdateBin, "keygen", keys.file("attacker.key")}).exitCode, 0);
    writeFile(source.file("data/a.dat"), "the attacker's");
    const std::vector<std::string> attacks[] = {
        {mkupdateBin, "--sign", keys.file("operator.key"), source.path(), update.path()},
        {mkupdateBin, "--sign", keys.file("attacker.key"), "--rotate-from", keys.file("operator.key"), source.path(),
         update.path()},
    };
    // mkupdate accepts both builds, since the keys are genuine; refusing them is up to the
    // player's side. The first is signed with the retired key itself, the second with a third key
    // that a statement from the retired one vouches for, and both must end in the same refusal.
    for (const auto& attack : attacks) {
        // Element 2 is the path of the signing key, which tells the two rounds apart.
        SCOPED_TRACE(attack[2]);
        ToolRun made = runTool(attack);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        ToolRun run = sync({"--public-key", publicKey});
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_EQ(lines(run.out).back(),
                  "Update refused: signed with a key retired by the folder's key rotation. You can still play.");
        EXPECT_EQ(readFile(game.file("data/a.dat")), "signed with the new key alone");
        EXPECT_EQ(readFile(game.file("Runegate.trust")), trust);
    }
}

}  // namespace
}  // namespace runegate
