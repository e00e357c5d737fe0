#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cmd/Runegate/app/handover.h"
#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/app/config.h"
#include "cmd/Runegate/app/update_run.h"
#include "core/engine/api/transfer_rate.h"
#include "core/platform/fs.h"
#include "launcher_fixture.h"
#include "core/signing/public_key.h"
#include "core/signing/signed_document.h"
#include "support/key_pair.h"
#include "support/update_fixture.h"
#include "support/signing_vectors.h"

namespace runegate {
namespace {

using namespace testing;

// What a run leaves on screen.
struct Outcome {
    std::string status;
    std::string detail;  // the line beneath the status line
    bool statusIsError;
    bool canPlay;
    bool busy;
    bool showProgress;
    std::string fileName;
    std::string newsMessage;
    std::vector<NewsItem> news;
    Settings settings;
};

Outcome outcomeOf(const UiState& s) {
    return {s.status,       s.statusDetail, s.statusIsError, s.canPlay, s.busy,
            s.showProgress, s.fileName,     s.newsMessage,   s.news,    s.settings};
}

// Builds the manifest by joining strings without escaping, so paths and hashes mustn't contain
// quotes or backslashes. The members go in as raw JSON ahead of the file list, without a trailing
// comma: "a":1 and no files give {"a":1,"files":[]}.
std::string manifestJson(const std::vector<FileEntry>& files, const std::string& members = "") {
    std::string json = "{" + members + (members.empty() ? "" : ",") + "\"files\":[";
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileEntry& f = files[i];
        json += (i ? "," : "") + std::string("{\"p\":\"") + f.Path + "\",\"s\":" + std::to_string(f.Size) +
                ",\"h\":\"" + f.Hash + "\",\"z\":" + std::to_string(f.GzSize) + "}";
    }
    return json + "]}";
}

class UpdateRunTest : public LauncherTest, protected UpdateFixture {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        launcher.exeDir = game.path();
        launcher.exePath = game.file("Runegate.exe");
        writeFile(launcher.exePath, "the running launcher");
        launcher.updateURL = server.url("/update");
    }
    // The fixture's engine as the process's one engine, retrying downloads without pauses.
    void useEngineWithoutRetryPauses() {
        launcher.engine = std::move(UpdateFixture::engine);
        launcher.engine->OnProgress = newProgressSink();
        launcher.engine->RetryWait = [](std::chrono::seconds) {};
    }
    void serveManifest(const std::vector<FileEntry>& files, const std::string& members = "") {
        server.route("/update/manifest.json", respondWith(200, manifestJson(files, members)));
    }
    // What the window shows once it has taken every change posted so far.
    Outcome outcome() { return outcomeOf(shown()); }
    int requestsFor(const std::string& path) const {
        int n = 0;
        for (const auto& r : server.requests()) n += r.path == path;
        return n;
    }
};

TEST_F(UpdateRunTest, WithoutUpdateAddressThePlayerCanStillPlay) {
    launcher.updateURL.clear();
    updateRun(false, false);
    Outcome o = outcome();
    EXPECT_EQ(o.status, "Update server is not configured (Runegate.ini). You can still play.");
    EXPECT_EQ(o.detail,
              "Write the update folder's address after UpdateUrl= in Runegate.ini, then start Runegate again.");
    EXPECT_TRUE(o.statusIsError);
    EXPECT_TRUE(o.canPlay);
    EXPECT_FALSE(o.busy);
    EXPECT_EQ(launcher.engine, nullptr);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_GT(repaints(), 0);
}

// Every wrong update address shows the same status line; the line beneath says which, and
// what to do.
TEST_F(UpdateRunTest, UnreachableServerSaysSoWithTheCauseBeneathAndKeepsLoadedNews) {
    std::string closed;
    {
        TestServer gone;
        closed = gone.url("/update");
    }
    struct Row {
        const char* name;
        std::string address;  // empty: the fixture's server, answering with answer
        TestHandler answer;
        std::string detail;
    };
    const std::string checkIt = " - check UpdateUrl in Runegate.ini.";
    const std::vector<Row> rows = {
        {"not found", "", respondWith(404, ""), "The server has no update folder at that address (404)" + checkIt},
        {"not a manifest", "", respondWith(200, "<html>maintenance</html>"),
         "That address answers, but not with an update folder" + checkIt},
        {"a typo in the host", "http://no-such-host.invalid/update", {},
         "No server has that name - check UpdateUrl in Runegate.ini and your internet connection."},
        {"ftp://", "ftp://127.0.0.1:" + std::to_string(server.port()) + "/update", {},
         "Runegate can't use that address - UpdateUrl in Runegate.ini must start with http:// or https://."},
        {"a closed port", closed, {},
         "Nothing answers at that address - check UpdateUrl in Runegate.ini, or try again later."},
    };
    const NewsItem earlier{"1 Dec", "Loaded before", "text"};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        shown().news = {earlier};
        launcher.engine.reset();  // the process's engine keeps the address it was made with
        launcher.updateURL = row.address.empty() ? server.url("/update") : row.address;
        if (row.answer) server.route("/update/manifest.json", row.answer);
        updateRun(true, true);
        Outcome o = outcome();
        EXPECT_EQ(o.status, "Cannot reach the update server. You can still play.");
        EXPECT_EQ(o.detail, row.detail);
        EXPECT_TRUE(o.statusIsError);
        EXPECT_TRUE(o.canPlay);
        EXPECT_FALSE(o.busy);
        EXPECT_EQ(o.newsMessage, "News unavailable.");
        EXPECT_EQ(o.news, std::vector<NewsItem>{earlier});
    }
    EXPECT_EQ(tasksStarted(), 0);  // no news loader without a manifest
}

// The file on disk already has the published content, so there is nothing to download and the run
// is left with the settings and the news.
TEST_F(UpdateRunTest, UpToDateRunAppliesSettingsAndLoadsNews) {
    FileEntry entry = publish("system/l2.exe", "game client");
    writeFile(game.file("system/l2.exe"), "game client");
    // Gives only three settings. The website is absent and keeps the value set below, and the
    // backslash in the executable's path is expected back as a slash.
    serveManifest({entry}, R"("settings":{"serverName":"Aden","news":"feed/news.json","exe":"system\\game.exe"})");
    std::string news = "[";
    for (int i = 1; i <= 5; ++i) news += (i > 1 ? "," : "") + std::string(R"({"date":"d","title":"t)") + std::to_string(i) + R"(","text":"x"})";
    // The news address in the settings is relative, so it is looked up below the update address.
    server.route("/update/feed/news.json", respondWith(200, news + "]"));
    launcher.settings.set(Settings{"Kestrana", "https://site", "", "", "", "", "system/l2.exe"});

    updateRun(false, false);
    // The news task posts its result to the window, so reading the outcome earlier could miss the
    // five items.
    joinTasks();

    Outcome o = outcome();
    EXPECT_EQ(o.status, "Your game is up to date.");
    EXPECT_FALSE(o.statusIsError);
    EXPECT_TRUE(o.canPlay);
    EXPECT_FALSE(o.busy);
    EXPECT_FALSE(o.showProgress);
    EXPECT_EQ(o.fileName, "");
    EXPECT_EQ(o.settings, (Settings{"Aden", "https://site", "", "feed/news.json", "", "", "system/game.exe"}));
    ASSERT_EQ(o.news.size(), 5u);
    EXPECT_EQ(o.news[4].Title, "t5");
    EXPECT_EQ(o.newsMessage, "");
    EXPECT_EQ(tasksStarted(), 1);

    // The run made the process's engine for the configured folder and address.
    ASSERT_NE(launcher.engine, nullptr);
    EXPECT_EQ(launcher.engine->Root, launcher.exeDir);
    EXPECT_EQ(launcher.engine->BaseURL, launcher.updateURL);
    EXPECT_TRUE(static_cast<bool>(launcher.engine->OnProgress));
}

// With no settings in the manifest the news is read from news.json beside it. An empty list is a
// valid answer with a message of its own, different from the one for news that can't be had.
TEST_F(UpdateRunTest, EmptyNewsListSaysNoNewsYet) {
    serveManifest({});
    server.route("/update/news.json", respondWith(200, "[]"));
    updateRun(false, false);
    joinTasks();
    EXPECT_EQ(outcome().newsMessage, "No news yet.");
}

// The wording depends on two things: how many files were downloaded and whether the check was a
// full one. A download count takes precedence, so a full check that repairs two files reports the
// two files.
TEST_F(UpdateRunTest, FinalMessageByOutcome) {
    struct Row {
        const char* name;
        bool full;
        int missing;  // of the two files
        std::string status;
    };
    const std::vector<Row> rows = {
        {"one file downloaded", false, 1, "Update complete - 1 file(s) updated. Good luck, have fun!"},
        {"full check downloads two", true, 2, "Update complete - 2 file(s) updated. Good luck, have fun!"},
        {"full check, all fine", true, 0, "Full check complete - all files are OK."},
        {"nothing to do", false, 0, "Your game is up to date."},
    };
    std::vector<FileEntry> files = {publish("system/a.dat", "first file"), publish("maps/b.dat", "second file")};
    serveManifest(files);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Puts the folder into the row's starting state whatever the row before left behind: the
        // first "missing" files are deleted and the others written with their published content.
        // With missing at 1, only a.dat has to be downloaded.
        for (int i = 0; i < 2; ++i) {
            std::string path = game.file(files[i].Path);
            if (i < row.missing) (void)removeFile(path);
            else writeFile(path, i == 0 ? "first file" : "second file");
        }
        updateRun(true, row.full);
        Outcome o = outcome();
        EXPECT_EQ(o.status, row.status);
        EXPECT_FALSE(o.statusIsError);
        EXPECT_TRUE(o.canPlay);
        EXPECT_FALSE(o.busy);
        EXPECT_FALSE(o.showProgress);
        EXPECT_EQ(readFile(game.file("system/a.dat")), "first file");
        EXPECT_EQ(readFile(game.file("maps/b.dat")), "second file");
    }
    // The news requests come from tasks, so they are counted only after those have ended.
    joinTasks();
    EXPECT_EQ(tasksStarted(), 2);               // news only from the two normal runs
    EXPECT_EQ(requestsFor("/update/news.json"), 2);
}

// The status line says what failed in plain words, whole, and the line beneath what to do;
// the address and the HTTP client's words are the log's.
TEST_F(UpdateRunTest, SyncFailureShowsThePlainReasonAndWhatToDo) {
    useEngineWithoutRetryPauses();
    std::string rel = "system/" + std::string(100, 'n') + ".dat";
    FileEntry entry = publish(rel, "content");
    server.route("/update/files/" + rel + ".gz", respondWith(404, ""));
    serveManifest({entry});

    updateRun(true, true);
    Outcome o = outcome();
    // A path longer than the line loses its middle, not the reason after it.
    EXPECT_EQ(o.status, "Update failed: system/" + std::string(13, 'n') + "..." + std::string(33, 'n') +
                            ".dat: the server does not have this file (404)");
    EXPECT_EQ(o.detail, "The update on the server is incomplete: press Full Check later, or tell the server's team.");
    EXPECT_TRUE(o.statusIsError);
    EXPECT_TRUE(o.canPlay);
    EXPECT_FALSE(o.busy);
    EXPECT_FALSE(o.showProgress);
    EXPECT_EQ(requestsFor("/update/files/" + rel + ".gz"), 3);
}

// A setting of the INI file that was skipped shows beneath a status that has nothing of its
// own to say there, from the start of the run to its end.
TEST_F(UpdateRunTest, SkippedSettingsShowBeneathTheStatus) {
    const std::string note = "DownloadLimit=fast in Runegate.ini: no limit until it is in KB/s (2048 for 2 MB/s).";
    launcher.skippedSettingsNote = note;
    // What each repaint shows; full checks load no news, so this thread alone posts changes.
    std::vector<std::pair<std::string, std::string>> shownLines;
    launcher.window.repaint = [&] { shownLines.emplace_back(shown().status, shown().statusDetail); };
    serveManifest({});
    updateRun(true, true);
    const std::pair<std::string, std::string> connecting{"Connecting to update server...", note};
    EXPECT_NE(std::ranges::find(shownLines, connecting), shownLines.end());
    EXPECT_EQ(outcome().status, "Full check complete - all files are OK.");
    EXPECT_EQ(outcome().detail, note);

    useEngineWithoutRetryPauses();
    FileEntry entry = publish("system/a.dat", "content");
    server.route("/update/files/system/a.dat.gz", respondWith(503, ""));
    serveManifest({entry});
    updateRun(true, true);
    EXPECT_EQ(outcome().status, "Update failed: system/a.dat: the server is busy or in trouble");
    EXPECT_EQ(outcome().detail, "Press Full Check to try again later.") << "the failure's own cure first";
}

TEST_F(UpdateRunTest, LauncherIsLeftAloneWhenNoReplacementIsDue) {
    std::string own = readFile(launcher.exePath);
    struct Row {
        const char* name;
        bool updated, full;
        std::string updater;
    };
    // Each row has a different reason to leave the launcher alone. The first two offer a different
    // launcher, but one run was itself started by an update and the other is a full check. The
    // third has the launcher's own hash with a size of 3 that doesn't fit, so the hash decides. An
    // empty hash counts as no offer.
    const std::vector<Row> rows = {
        {"started with --updated", true, false, R"("updater":{"s":3,"h":")" + sha256Hex("new") + R"("})"},
        {"full check", true, true, R"("updater":{"s":3,"h":")" + sha256Hex("new") + R"("})"},
        {"same launcher", false, false, R"("updater":{"s":3,"h":")" + sha256Hex(own) + R"("})"},
        {"empty hash", false, false, R"("updater":{"s":3,"h":""})"},
        {"no updater entry", false, false, ""},
    };
    // A download that would pass its check is kept ready, so a run that wrongly tried to replace
    // the launcher would get through and show up in the checks after the loop.
    server.route("/update/Runegate.exe", respondWith(200, "new"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        serveManifest({}, row.updater);
        updateRun(row.updated, row.full);
        EXPECT_EQ(outcome().status, row.full ? "Full check complete - all files are OK." : "Your game is up to date.");
        EXPECT_TRUE(outcome().canPlay);
    }
    EXPECT_EQ(requestsFor("/update/Runegate.exe"), 0);
    EXPECT_EQ(readFile(launcher.exePath), own);
    EXPECT_EQ(closes(), 0);
}

TEST_F(UpdateRunTest, DifferentLauncherIsReplacedInsteadOfSyncing) {
    std::string newLauncher = probeBytes();
    server.route("/update/Runegate.exe", respondWith(200, newLauncher));
    // This file is missing from the game folder, so a run that went on to the game files would
    // have to request it. The count of 0 at the end shows that the run stopped at the launcher.
    FileEntry entry = publish("system/l2.exe", "game client");
    serveManifest({entry}, R"("updater":{"s":)" + std::to_string(newLauncher.size()) + R"(,"h":")" +
                               sha256Hex(newLauncher) + R"("})");

    ProbeListener listener;
    // Neither a full check nor a start by an update, the combination in which a different hash
    // leads to a replacement.
    updateRun(false, false);
    ASSERT_TRUE(listener.wait(launcher.exeDir));

    Outcome o = outcome();
    EXPECT_EQ(o.status, "Updating Runegate...");
    EXPECT_FALSE(o.canPlay);  // the window is closing
    EXPECT_FALSE(o.busy);
    EXPECT_EQ(closes(), 1);
    EXPECT_EQ(readFile(launcher.exePath), newLauncher);
    EXPECT_EQ(requestsFor("/update/files/system/l2.exe.gz"), 0);
}

// A new launcher that fails at start leaves the run to this one, which says so beneath the
// outcome; later runs don't fetch that build again, but do fetch another one.
TEST_F(UpdateRunTest, AFailedLauncherIsRolledBackAndTheGameStillUpdates) {
    useEngineWithoutRetryPauses();
    const std::string broken = programBytes("broken_exits.exe");
    ASSERT_FALSE(broken.empty());
    server.route("/update/Runegate.exe", respondWith(200, broken));
    FileEntry entry = publish("system/l2.exe", "game client");
    const std::string offersBroken =
        R"("updater":{"s":)" + std::to_string(broken.size()) + R"(,"h":")" + sha256Hex(broken) + R"("})";
    serveManifest({entry}, offersBroken);

    updateRun(false, false);
    EXPECT_EQ(outcome().status, "Update complete - 1 file(s) updated. Good luck, have fun!");
    EXPECT_EQ(outcome().detail, rolledBackLine);
    EXPECT_TRUE(outcome().canPlay);
    EXPECT_EQ(readFile(launcher.exePath), "the running launcher");
    EXPECT_EQ(readFile(game.file("system/l2.exe")), "game client");
    EXPECT_EQ(closes(), 0);

    updateRun(false, false);  // the next start
    EXPECT_EQ(requestsFor("/update/Runegate.exe"), 1);
    EXPECT_EQ(outcome().status, "Your game is up to date.");
    EXPECT_EQ(outcome().detail, "");

    serveManifest({entry}, R"("updater":{"s":3,"h":")" + sha256Hex("another build") + R"("})");
    updateRun(false, false);
    EXPECT_EQ(requestsFor("/update/Runegate.exe"), 2);
    EXPECT_EQ(readFile(launcher.exePath), "the running launcher");
}

TEST_F(UpdateRunTest, WithAKeyOnlyAVerifiedManifestIsTaken) {
    // The signed document verifies with key A alone, as the next test shows. Here A comes second,
    // so the later keys of the list have to be tried too.
    launcher.publicKeys = testPublicKeyB + "," + testPublicKeyA;
    // An unsigned manifest is on offer as well. It must not serve as a fallback, and the last
    // check shows that it isn't even requested.
    serveManifest({}, R"("settings":{"exe":"system/unsigned.exe"})");
    std::string rewritten = signedSerial5;
    // The new name has the same 15 characters as the old one, so the document keeps its length and
    // form and only the signature can give the change away.
    rewritten.replace(rewritten.find("system/game.exe"), 15, "system/evil.exe");
    server.route("/update/manifest.json.signed", respondWith(200, rewritten));
    const Settings before = outcome().settings;

    updateRun(false, false);
    Outcome refused = outcome();
    EXPECT_EQ(refused.status, "Update refused: bad signature. You can still play.");
    EXPECT_TRUE(refused.statusIsError);
    EXPECT_TRUE(refused.canPlay);
    EXPECT_FALSE(refused.busy);
    EXPECT_EQ(refused.newsMessage, "News unavailable.");
    EXPECT_EQ(refused.settings, before);  // PLAY starts what it started before
    EXPECT_EQ(tasksStarted(), 0);
    // A refused document must leave no record in the game folder; the accepted one further down
    // creates it.
    EXPECT_FALSE(std::filesystem::exists(fsPath(game.file("Runegate.trust"))));

    server.route("/update/manifest.json.signed", respondWith(200, signedSerial5));
    // The second run meets the document as it was signed, which shows that a refusal doesn't block
    // a later good update.
    updateRun(true, false);
    Outcome taken = outcome();
    EXPECT_EQ(taken.status, "Your game is up to date.");
    EXPECT_EQ(taken.settings.GameExe, "system/game.exe");
    EXPECT_TRUE(std::filesystem::exists(fsPath(game.file("Runegate.trust"))));
    EXPECT_EQ(requestsFor("/update/manifest.json"), 0);
}

// Games that name their own executable can still be started when an update is refused.
TEST_F(UpdateRunTest, AfterARefusalPlayStartsTheLastVerifiedExecutable) {
    launcher.publicKeys = testPublicKeyA;
    server.route("/update/manifest.json.signed", respondWith(200, signedSerial5));
    updateRun(true, false);
    // If the first run hadn't taken this name, the last check of the test would prove nothing.
    ASSERT_EQ(outcome().settings.GameExe, "system/game.exe");

    // The next start, with the built-in settings, meets another document under serial 5.
    // The first run's news task reads through the engine: it ends before the engine goes.
    joinTasks();
    launcher.engine.reset();
    // The launcher's settings and the window's copy are both put back to the built-in ones. If
    // either kept the name from the first run, the last check could pass without anything having
    // been remembered.
    launcher.settings.set(startupSettings({}));
    postChange([](UiState& s) { s.settings = startupSettings({}); }, false);
    // Carries the serial that was already accepted but other content, which is refused even though
    // the serial isn't lower.
    server.route("/update/manifest.json.signed", respondWith(200, signedSerial5Other));
    updateRun(true, false);
    Outcome refused = outcome();
    EXPECT_EQ(refused.status, "Update refused: another update under an accepted serial. You can still play.");
    EXPECT_TRUE(refused.canPlay);
    EXPECT_EQ(refused.settings.GameExe, "system/game.exe");
}

// A run that fails leaves PLAY what the last completed run brought, not the executable it
// failed to bring.
TEST_F(UpdateRunTest, AfterAFailedRunPlayStartsWhatTheLastCompletedRunBrought) {
    useEngineWithoutRetryPauses();
    launcher.engine->PublicKeys = {*parsePublicKey(testPublicKeyA)};
    auto serveSigned = [&](std::int64_t serial, const FileEntry& exe) {
        const std::string payload = manifestJson({exe}, R"("settings":{"exe":")" + exe.Path + R"("})");
        server.route("/update/manifest.json.signed",
                     respondWith(200, *makeSigned(pairOf(testPrivateKeyA), "manifest", serial, 4102444800, payload)));
    };
    serveSigned(5, publish("system/game.exe", "the game"));
    updateRun(true, false);
    ASSERT_FALSE(outcome().statusIsError) << outcome().status;
    ASSERT_EQ(outcome().settings.GameExe, "system/game.exe");
    joinTasks();

    const FileEntry missing = publish("system/new.exe", "the new game");
    server.route("/update/files/system/new.exe.gz", respondWith(404, ""));
    serveSigned(6, missing);
    updateRun(true, false);
    Outcome failed = outcome();
    EXPECT_TRUE(failed.statusIsError) << failed.status;
    EXPECT_TRUE(failed.canPlay);
    EXPECT_EQ(failed.settings.GameExe, "system/game.exe");
    EXPECT_FALSE(std::filesystem::exists(fsPath(game.file("system/new.exe"))));
}

// A key that can't be parsed is not the same as no key: the run doesn't fall back to the unsigned
// manifest but ends before it sends any request.
TEST_F(UpdateRunTest, AnUnreadableKeyRefusesEveryUpdate) {
    launcher.publicKeys = "runegate-p256:not-a-key";
    serveManifest({}, R"("settings":{"exe":"system/unsigned.exe"})");
    updateRun(false, false);
    Outcome o = outcome();
    EXPECT_EQ(o.status, "Update refused: PublicKey in Runegate.ini is not a key. You can still play.");
    EXPECT_TRUE(o.statusIsError);
    EXPECT_TRUE(o.canPlay);
    EXPECT_TRUE(server.requests().empty());
}

// Needs neither server nor files, so it takes the launcher's fixture as it is and only gives these
// tests a name of their own.
class SettingsTest : public LauncherTest {};

TEST_F(SettingsTest, NonEmptyValuesAndCleanGameExeReplace) {
    const Settings start{"Kestrana", "https://a", "https://r", "", "login:1", "game:2", "system/l2.exe"};
    struct Row {
        const char* name;
        Settings incoming, want;
    };
    // An empty value never erases one that is set. The executable must also stay inside the game
    // folder: a path that climbs out, names a drive or starts at the root is dropped and
    // "system/l2.exe" remains.
    const std::vector<Row> rows = {
        {"all empty", Settings{}, start},
        {"every field", Settings{"Aden", "https://b", "https://s", "n.json", "l:3", "g:4", "bin/game.exe"},
         Settings{"Aden", "https://b", "https://s", "n.json", "l:3", "g:4", "bin/game.exe"}},
        {"backslashes", Settings{.GameExe = "system\\game.exe"}, Settings{start.ServerName, start.WebsiteURL,
         start.RegisterURL, "", start.LoginServer, start.GameServer, "system/game.exe"}},
        {"climbs out", Settings{.GameExe = "../other/l2.exe"}, start},
        {"names a drive", Settings{.GameExe = "C:/Windows/notepad.exe"}, start},
        {"absolute", Settings{.GameExe = "/system/l2.exe"}, start},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from the same settings, so an accepted value can't carry over into the
        // next.
        launcher.settings.set(start);
        applySettings(row.incoming);
        EXPECT_EQ(launcher.settings.get(), row.want) << "for the news and status tasks";
        EXPECT_EQ(shown().settings, row.want) << "on the screen";
    }
}

TEST_F(SettingsTest, ProgressReportFillsTheProgressArea) {
    launcher.clock = [] { return std::chrono::steady_clock::time_point(std::chrono::hours(2000)); };
    refresh(true);
    int before = repaints();
    setStatus("Connecting to update server...", true);
    auto progressSink = newProgressSink();
    progressSink(Progress{"Downloading 1 / 2", "system/l2.exe", 30, 60, 90, 60});
    const UiState& s = shown();
    EXPECT_EQ(s.status, "Downloading 1 / 2");
    EXPECT_FALSE(s.statusIsError);
    EXPECT_TRUE(s.showProgress);
    EXPECT_EQ(s.fileName, "system/l2.exe");
    EXPECT_DOUBLE_EQ(s.fileFrac, 0.5);
    EXPECT_DOUBLE_EQ(s.totalFrac, 1);
    EXPECT_EQ(repaints(), before + 1);  // the report's request is throttled, the status one forced
}

TEST_F(SettingsTest, DownloadReportsShowSpeedAndTimeLeftAndCheckingClearsThem) {
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(3000));
    launcher.clock = [&now] { return now; };
    auto report = [](bool downloading, std::int64_t done) {
        return Progress{downloading ? "Downloading 1 / 1" : "Checking files 1 / 1", "big.pak", done, 4'000'000,
                        done, 4'000'000, downloading, downloading ? done : 0};
    };
    auto progressSink = newProgressSink();
    progressSink(report(false, 0));
    progressSink(report(true, 0));
    EXPECT_EQ(shown().speed, "") << "nothing measured yet";
    now += std::chrono::seconds(1);
    progressSink(report(true, 500'000));  // 500 kB in a second: 3.5 MB, 7 s to go
    EXPECT_EQ(shown().speed, "500 kB/s, 0:07 left");
    EXPECT_EQ(shown().status, "Downloading 1 / 1") << "the status line as it was";

    progressSink(report(false, 0));  // the next run's checking phase
    EXPECT_EQ(shown().speed, "");
    progressSink(report(true, 0));
    now += std::chrono::milliseconds(100);
    progressSink(report(true, 100'000));
    EXPECT_EQ(shown().speed, "") << "measured afresh";
}

TEST_F(SettingsTest, EachSinkMeasuresItsOwnDownloadRate) {
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(4000));
    launcher.clock = [&now] { return now; };
    auto downloaded = [](std::int64_t done) {
        return Progress{"Downloading 1 / 1", "big.pak", done, 4'000'000, done, 4'000'000, true, done};
    };
    TransferRate firstAlone;  // what the first sink's reports give on their own
    auto first = newProgressSink();
    auto firstReports = [&](std::int64_t done) {
        firstAlone.update(done, now);
        first(downloaded(done));
    };
    firstReports(0);
    now += std::chrono::seconds(1);
    firstReports(500'000);
    ASSERT_NE(shown().speed, "");

    // Another engine's download starting over from nothing, between two of the first's reports.
    auto second = newProgressSink();
    second(downloaded(0));
    EXPECT_EQ(shown().speed, "") << "a new sink has measured nothing yet";
    now += std::chrono::seconds(1);
    firstReports(1'500'000);
    EXPECT_EQ(shown().speed, speedAndTimeLeft(firstAlone, 2'500'000));
}

// The speed under the bar is that of the bytes on the wire, also while the bar holds as a
// retry makes up what a cut transfer lost; a stall (the engine reports every second, bytes or
// not) shows within seconds, and gives way to "waiting for the server".
TEST_F(SettingsTest, TheSpeedShownFollowsTheWireAndAStall) {
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(5000));
    launcher.clock = [&now] { return now; };
    auto downloaded = [](std::int64_t bar, std::int64_t wire) {
        return Progress{"Downloading 1 / 1", "big.pak", bar, 4'000'000, bar, 4'000'000, true, wire};
    };
    auto sink = newProgressSink();
    for (int s = 0; s <= 4; ++s, now += std::chrono::seconds(1)) sink(downloaded(s * 300'000, s * 300'000));
    // A cut at 1.2 MB lost 600 kB: the bar holds while the line goes on at 300 kB/s.
    for (int s = 1; s <= 2; ++s, now += std::chrono::seconds(1)) sink(downloaded(1'200'000, 1'200'000 + s * 300'000));
    EXPECT_EQ(shown().speed, "300 kB/s, 0:10 left");

    std::vector<std::string> stalled;
    for (int s = 1; s <= 6; ++s, now += std::chrono::seconds(1)) {
        sink(downloaded(1'200'000, 1'800'000));
        stalled.push_back(shown().speed);
    }
    EXPECT_NE(stalled[0], "300 kB/s, 0:10 left") << "a second later already";
    EXPECT_EQ(stalled.back(), "waiting for the server");
}

}  // namespace
}  // namespace runegate
