/*
 * Runs the mkupdate program as a child process on temporary folders and checks what it leaves in
 * the update folder. A test writes a small game folder, runs the tool, then reads the result back
 * through readManifest and, where it matters whether a member was written at all, as raw JSON. The
 * signing test is one chain: it makes a key, builds with it, and builds again into the same
 * folder, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <regex>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "core/platform/fs.h"
#include "core/signing/public_key.h"
#include "core/signing/signed_document.h"
#include "core/store/store_hash.h"
#include "support/temp_dir.h"
#include "support/update_fixture.h"
#include "update_check.h"

namespace runegate {
namespace {

using namespace testing;

// Compressible but not trivially so, and larger than one read chunk.
std::string sampleContent(std::size_t size) {
    // The numbers go 0, 919, 838 and so on; 7919 and 1000 share no factor, so a line comes back
    // only after 1000 others. The loop can overshoot by part of a line, and the resize cuts the
    // text to exactly the size asked for.
    std::string s;
    for (std::size_t i = 0; s.size() < size; ++i) s += "line " + std::to_string(i * 7919 % 1000) + "\n";
    s.resize(size);
    return s;
}

TEST(MkupdateTest, PublishesEveryAcceptedFileSortedWithSizeHashAndGzipCopy) {
    TempDir root;
    const std::string game = root.file("game");
    const std::string update = joinPath(game, "update");  // nested: must not publish itself
    // Serves twice: as the files to write, and as the expected content looked up by manifest path
    // further down.
    const std::map<std::string, std::string> published = {
        {"Z.txt", "upper case sorts first"},
        {"a.txt", "hello\n"},
        {"a/b.txt", sampleContent(600000)},
        {"data/say 'hi' \xC3\xA9t\xC3\xA9.txt", "quotes, a blank and UTF-8 in the name"},
        {"empty.dat", ""},
    };
    for (const auto& [rel, content] : published) writeFile(joinPath(game, rel), content);
    // Not taken by the launcher, the launcher's own files, names Windows can't hold.
    std::vector<std::string> refused = {"Runegate.ini", "runegate.exe", "Runegate.next/system/l2.exe"};
    // Names that only Linux file systems hold.
    if (!windowsNaming())
        refused.insert(refused.end(), {"bad:name.txt", "back\\slash.txt", "not-utf8-\xFF.txt", "system/CON.txt", "dots.",
                                       "say \"hi\".txt"});
    // All hold the same bytes, so only the path can be what gets a file refused.
    for (const auto& rel : refused) writeFile(joinPath(game, rel), "refused");
    // The update folder is not empty when the run starts. If the walk of the game folder went into
    // it, update/files/stale.gz would turn up among the paths compared below.
    writeFile(joinPath(update, "files/stale.gz"), "left from an earlier run");

    ToolRun run = runTool({mkupdateBin, game, update});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The search compares bytes, so the relative path must reach stderr unaltered, the lone \xFF
    // byte included.
    for (const auto& rel : refused) EXPECT_NE(run.err.find("skipping " + rel), std::string::npos) << run.err;

    auto manifest = readManifest(update);
    ASSERT_TRUE(manifest) << manifest.error().text();
    std::vector<std::string> paths;
    for (const auto& f : manifest->Files) paths.push_back(f.Path);
    // Byte order: "Z" before "a", and "a.txt" before "a/b.txt" since "." < "/".
    EXPECT_EQ(paths, (std::vector<std::string>{"Z.txt", "a.txt", "a/b.txt", "data/say 'hi' \xC3\xA9t\xC3\xA9.txt",
                                               "empty.dat"}));
    for (const auto& f : manifest->Files) {
        SCOPED_TRACE(f.Path);
        // The path comparison above does not stop the test when it fails, so an unexpected path
        // can get here; at() then throws and the test fails at that entry.
        const std::string& content = published.at(f.Path);
        const std::string gz = joinPath(update, "files/" + f.Path + ".gz");
        EXPECT_EQ(f.Size, static_cast<std::int64_t>(content.size()));
        EXPECT_EQ(f.Hash, sha256Hex(content));
        // The recorded size is that of the copy on disk, not of the content: even empty.dat has a
        // copy with some bytes, since gzip adds a header and a trailer.
        EXPECT_EQ(f.GzSize, static_cast<std::int64_t>(std::filesystem::file_size(fsPath(gz))));
        EXPECT_EQ(gunzipFile(gz), content);
    }
    // Index 2 is a/b.txt by the order checked above: 600000 bytes, so its copy must stay below
    // 150000.
    EXPECT_LT(manifest->Files[2].GzSize, manifest->Files[2].Size / 4);  // it is really compressed

    EXPECT_FALSE(manifest->Updater);
    EXPECT_EQ(manifest->Settings, Settings{});
    // regex_match has to cover the whole string, so fractions of a second, or an offset in place
    // of the Z, would fail.
    EXPECT_TRUE(std::regex_match(manifest->Generated, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << manifest->Generated;
    // The parsed manifest can't show whether a default was written out or left out. In the raw
    // JSON the updater member must be absent, while settings must be there and empty: a missing
    // one would read as null, which differs from {}.
    auto raw = nlohmann::json::parse(readFile(joinPath(update, "manifest.json")));
    EXPECT_FALSE(raw.contains("updater"));
    EXPECT_EQ(raw["settings"], nlohmann::json::object());
    EXPECT_FALSE(std::filesystem::exists(fsPath(joinPath(update, "Runegate.exe"))));
    EXPECT_FALSE(std::filesystem::exists(fsPath(joinPath(update, "news.json"))));
}

TEST(MkupdateTest, WritesLauncherNewsAndOnlyTheGivenSettings) {
    TempDir root;
    const std::string game = root.file("game"), update = root.file("update");
    writeFile(joinPath(game, "system/l2.exe"), "game executable");
    // Begins with the two letters that open a Windows executable; 300002 bytes in all.
    const std::string launcher = "MZ" + sampleContent(300000);
    const std::string news = R"([{"date":"12 Dec","title":"Winter event","text":"Snow."}])";
    // The source names differ from the published ones, so finding Runegate.exe and news.json below
    // shows that mkupdate names the copies itself.
    writeFile(root.file("Runegate-new.exe"), launcher);
    writeFile(root.file("news-src.json"), news);

    // The server name holds angle brackets and double quotes, which must come through the JSON
    // unchanged. The level is an option of the build and must not appear among the settings.
    ToolRun run = runTool({mkupdateBin, "--launcher", root.file("Runegate-new.exe"), "--news", root.file("news-src.json"),
                           "--server-name", "Kestrana <PvP> \"x5\"", "--website", "https://kestrana.example/",
                           "--exe", "system/l2.exe", "--level", "9", game, update});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    auto manifest = readManifest(update);
    ASSERT_TRUE(manifest) << manifest.error().text();
    ASSERT_TRUE(manifest->Updater);
    // The size comes first, then the same SHA-256 twice: both hash members describe the launcher's
    // uncompressed bytes.
    EXPECT_EQ(*manifest->Updater,
              (UpdaterInfo{static_cast<std::int64_t>(launcher.size()), sha256Hex(launcher), sha256Hex(launcher)}));
    // The launcher is published twice, under a path made from its hash and as Runegate.exe, each
    // time as plain bytes, unlike the game's files.
    EXPECT_EQ(readFile(joinPath(update, shardedPath("copies", sha256Hex(launcher)))), launcher);
    EXPECT_EQ(readFile(joinPath(update, "Runegate.exe")), launcher);
    // Unsigned and with no channel named, the news is copied byte for byte; the signed build in
    // the next test rewrites its items.
    EXPECT_EQ(readFile(joinPath(update, "news.json")), news);

    Settings want;
    want.ServerName = "Kestrana <PvP> \"x5\"";
    want.WebsiteURL = "https://kestrana.example/";
    want.GameExe = "system/l2.exe";
    EXPECT_EQ(manifest->Settings, want);
    // Comparing the structs would also pass if unset settings were written with their defaults.
    // The list of keys shows that only the three given ones are there, sorted so that the order of
    // the walk doesn't matter.
    auto raw = nlohmann::json::parse(readFile(joinPath(update, "manifest.json")));
    std::vector<std::string> keys;
    for (const auto& [key, value] : raw["settings"].items()) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"exe", "serverName", "website"}));
    ASSERT_EQ(manifest->Files.size(), 1u);
    EXPECT_EQ(manifest->Files[0].Path, "system/l2.exe");
}

// Keys and signatures through the platform's library: OpenSSL here, BCrypt in mkupdate.exe.
TEST(MkupdateTest, SignsManifestAndNewsWithTheKeyItMade) {
    TempDir root;
    const std::string game = root.file("game"), update = root.file("update");
    writeFile(joinPath(game, "system/l2.exe"), "game executable");
    // The first item names its channel under a capitalized key, the second is null. Below, the
    // first has lost that key and ends with a lower-case one, and the null has become an object
    // holding just the channel.
    writeFile(root.file("news.json"), R"([{"title":"hello","Channel":"update","extra":1},null])");
    ToolRun made = runTool({mkupdateBin, "keygen", root.file("operator.key")});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    auto key = parsePublicKey(lastLine(made.out));
    ASSERT_TRUE(key) << made.out;

    ToolRun run = runTool({mkupdateBin, "--sign", root.file("operator.key"), "--valid-days", "3", "--channel", "update",
                           "--news", root.file("news.json"), game, update});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string manifestBytes = readFile(joinPath(update, "manifest.json"));
    const std::string signedManifest = readFile(joinPath(update, "manifest.json.signed"));
    // The accepted keys are passed as a span, here a view of the single key inside the optional,
    // so key has to stay alive for the call.
    auto doc = openSigned(signedManifest, std::span(&*key, 1));
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_EQ(doc->kind, "manifest");
    EXPECT_EQ(doc->payload, manifestBytes);
    EXPECT_EQ(readManifest(update)->Signed, keyId(*key));
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    // The folder held no earlier serial, so the first one follows the clock, with a minute allowed
    // for a slow run. Three valid days put the expiry near now + 259200.
    EXPECT_GE(doc->serial, now - 60);
    EXPECT_NEAR(static_cast<double>(doc->expires), static_cast<double>(now + 3 * 86400), 60);
    const std::string signedNews = readFile(joinPath(update, "news.json.signed"));
    auto news = openSigned(signedNews, std::span(&*key, 1));
    ASSERT_TRUE(news) << news.error().text();
    EXPECT_EQ(news->kind, "news");
    // Every item names the folder's channel, in news.json too, other members as they were.
    EXPECT_EQ(news->payload, R"([{"title":"hello","extra":1,"channel":"update"},{"channel":"update"}])" "\n");
    EXPECT_EQ(news->payload, readFile(joinPath(update, "news.json")));
    // The documents of one build share one serial.
    EXPECT_EQ(news->serial, doc->serial);
    writeFile(root.file("test-news.json"), R"([{"title":"test build","channel":"test"}])");
    // The folder is new, so its channel comes from the option alone; the news item contradicts it
    // and the build fails, counting items from 1.
    ToolRun otherChannel = runTool({mkupdateBin, "--sign", root.file("operator.key"), "--channel", "live", "--news",
                                    root.file("test-news.json"), game, root.file("live")});
    EXPECT_EQ(otherChannel.exitCode, 1);
    EXPECT_NE(otherChannel.err.find("news.json: item 1 names another channel than the folder's \"live\""),
              std::string::npos)
        << otherChannel.err;

    // Another build into the same folder: a higher serial, even within the same second.
    ASSERT_EQ(runTool({mkupdateBin, "--sign", root.file("operator.key"), game, update}).exitCode, 0);
    auto next = openSigned(readFile(joinPath(update, "manifest.json.signed")), std::span(&*key, 1));
    ASSERT_TRUE(next) << next.error().text();
    // doc was opened before the second build replaced the file, so it still holds the first
    // serial.
    EXPECT_GT(next->serial, doc->serial);

    writeFile(root.file("not.key"), "not a key");
    ToolRun bad = runTool({mkupdateBin, "--sign", root.file("not.key"), game, update});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("not a private key"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace runegate
