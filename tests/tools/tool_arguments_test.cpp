/*
 * Runs mkupdate and runegate-sync as child processes and checks what a person reads from them: the
 * help, the line printed for a refused argument, and the line printed for a file that can't be
 * used. Each test hands runTool an argument list that begins with the program, then looks at the
 * exit code, standard output and error output. The two error tests walk tables of rows with one
 * loop, so a new case is a new row. Exit code 2 goes with a bad command line and 1 with a file
 * that failed. Expected wording is matched literally, so rewording a tool's message means changing
 * it here too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "child_process.h"
#include "core/platform/fs.h"
#include "core/signing/public_key.h"
#include "support/temp_dir.h"
#include "update_check.h"

namespace runegate {
namespace {

using namespace testing;

// The second and last line of error output for an argument mkupdate refuses. The whole output is
// compared, so a third line would fail the test.
const std::string helpHint = "mkupdate: \"mkupdate --help\" lists the options";

// Joins without quoting, for failure traces only: an argument such as "a b" reads as two.
std::string commandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const auto& a : argv) line += a + " ";
    return line;
}

// A tool's output with "\n" line ends (a Windows program writes "\r\n").
std::string text(const std::string& output) {
    // Each line gets a "\n", the last one too, whether or not the output ended with one.
    std::string out;
    for (const std::string& line : lines(output)) out += line + "\n";
    return out;
}

// The usage lines: the text before the first option is explained.
std::string usageLines(const std::string& help) { return help.substr(0, std::min(help.find("\n  -"), help.find("\n  <"))); }

// Every option is in the usage lines and explained below them.
void expectEveryOption(const std::string& help, const std::vector<std::string>& options) {
    // usageLines cuts at the nearer of its two markers. One that isn't found gives npos, the
    // largest value, so min picks the other; with neither, the whole help counts as usage.
    const std::string usage = usageLines(help);
    for (const std::string& option : options) {
        SCOPED_TRACE(option);
        EXPECT_NE(usage.find(option), std::string::npos) << usage;
        // The two spaces and the line start tie the match to an explanation, not a mention in
        // passing. The space after the option means its explanation must start on the same line.
        EXPECT_NE(help.find("\n  " + option + " "), std::string::npos) << help;
    }
}

// mkupdate prints its help for --help and when run bare, and nothing else prints it.
TEST(ToolArgumentsTest, MkupdateHelpListsEveryOption) {
    ToolRun help = runTool({mkupdateBin, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    const std::string helpText = text(help.out);
    EXPECT_TRUE(helpText.starts_with("usage: mkupdate")) << helpText;
    // Run bare, the same text moves to the error output and the exit code becomes 2, so a
    // forgotten argument list still counts as a failure.
    ToolRun bare = runTool({mkupdateBin});
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_EQ(text(bare.err), helpText);
    EXPECT_EQ(bare.out, "");
    expectEveryOption(helpText, {"--launcher FILE", "--news FILE", "--server-name TEXT", "--website URL", "--register URL",
                                 "--news-url REF", "--login HOST:PORT", "--game HOST:PORT", "--exe REL", "--mirror URL",
                                 "--level N", "--no-store", "--store-threshold N", "--bundle-threshold N", "--prune",
                                 "--sign KEYFILE", "--valid-days N", "--channel NAME", "--rotate-from OLDKEY", "--help"});
    // Its name is longer than the column of explanations: they start on the next line.
    EXPECT_NE(usageLines(helpText).find("--change-channel NAME"), std::string::npos);
    // expectEveryOption wants a space after the option, which a line end is not, so this one is
    // checked by itself.
    EXPECT_NE(helpText.find("\n  --change-channel NAME\n"), std::string::npos);
    // keygen is a command word rather than an option, so it is looked for in the usage lines
    // alone.
    EXPECT_NE(usageLines(helpText).find("mkupdate keygen <private key file>"), std::string::npos);
}

// The last entry is an argument in angle brackets, explained like an option; this is why
// usageLines also stops at "\n  <".
TEST(ToolArgumentsTest, RunegateSyncUsageListsEveryOption) {
    if (runegateSyncBin.empty()) GTEST_SKIP() << "runegate-sync is not in the Windows build";
    ToolRun help = runTool({runegateSyncBin, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    expectEveryOption(text(help.out), {"--full", "--wait", "--transfers N", "--download-limit KB", "--public-key KEYS",
                                 "--mirror URL", "--log FILE", "<update address>"});
}

// The message starts with what, which is either an option or a phrase for the argument, such as
// "the update address". mkupdate's rows spell out their own text, as it speaks of launchers and
// differs by option.
std::string queryLine(const std::string& what) {
    return what + " has a query or a fragment (a \"?\" or \"#\" and what follows): file names go after the address's "
                  "path, so give the update folder's address without one";
}

// A bad argument gets one line that names it and says why, before nothing (mkupdate: a hint
// to its help) or the usage (runegate-sync), exit code 2 and nothing made.
TEST(ToolArgumentsTest, EachBadArgumentIsNamedInOneLine) {
    // Left empty, so that any file found in it at the end came from a command that should have
    // been refused. The update folder u is named below it and not made, so one listing covers
    // both.
    TempDir game;
    const std::string g = game.path(), u = game.file("u"), url = "http://127.0.0.1:9/upd/";
    // Goes between an option and the quoted value, hence the spaces at both ends: "--login" +
    // hostPort + "\":2106\"" ends in: not ":2106".
    const std::string hostPort = " wants HOST:PORT with a port from 1 to 65535 (such as login.example.com:2106), not ";
    const std::string web = " wants an address starting http:// or https://, not ";
    const std::string exe =
        "--exe wants the game executable's path in the game folder, \"/\" between folders (such as system/l2.exe), not ";
    const std::string keygen = "keygen wants one argument, the private key file to write (such as signing.key)";
    struct Row {
        // Empty where runegate-sync isn't built; the loop then skips the row.
        std::string tool;
        std::vector<std::string> args;
        std::string line;  // after the tool's name
    };
    // Ports are tried just outside both ends of the range, 0 and 65536. The rows with "--sign k"
    // name a key file that the test never makes, so the channel must be refused before the key is
    // read: an unreadable key would give exit code 1. The --public-key row takes its reason from
    // parsePublicKeys itself, so that text may change without an edit here, but the sample key
    // must stay one that fails to parse.
    const std::vector<Row> rows = {
        {mkupdateBin, {g}, "wants an update folder after the game folder \"" + g + "\""},
        {mkupdateBin, {g, u, "v"}, "wants a game folder and an update folder, and \"v\" is a third"},
        {mkupdateBin, {"--frobnicate", g, u}, "unknown option --frobnicate"},
        {mkupdateBin, {g, u, "--launcher"}, "--launcher wants a value"},
        {mkupdateBin, {"--level", "12", g, u}, "--level wants a number from 0 to 9, not \"12\""},
        {mkupdateBin, {"--valid-days", "0", g, u}, "--valid-days wants a number from 1 to 3650, not \"0\""},
        {mkupdateBin, {"--store-threshold", "1000", g, u},
         "--store-threshold wants a number of bytes, 65536 or more, not \"1000\""},
        {mkupdateBin, {"--login", "login.example.com", g, u}, "--login" + hostPort + "\"login.example.com\""},
        {mkupdateBin, {"--login", ":2106", g, u}, "--login" + hostPort + "\":2106\""},
        {mkupdateBin, {"--game", "game.example.com:0", g, u}, "--game" + hostPort + "\"game.example.com:0\""},
        {mkupdateBin, {"--game", "game.example.com:65536", g, u}, "--game" + hostPort + "\"game.example.com:65536\""},
        {mkupdateBin, {"--game", "::1:7777", g, u}, "--game" + hostPort + "\"::1:7777\""},
        {mkupdateBin, {"--website", "www.example.com", g, u}, "--website" + web + "\"www.example.com\""},
        {mkupdateBin, {"--register", "ftp://example.com/r", g, u}, "--register" + web + "\"ftp://example.com/r\""},
        {mkupdateBin, {"--mirror", "mirror.example.org/u/", g, u}, "--mirror" + web + "\"mirror.example.org/u/\""},
        {mkupdateBin, {"--mirror", "https://mirror.example.org/u/?key=1", g, u},
         "--mirror has a query or a fragment (a \"?\" or \"#\" and what follows): launchers add file names after the "
         "address's path, so give the mirror's folder without one"},
        {mkupdateBin, {"--next", "file:///srv/next/", g, u}, "--next" + web + "\"file:///srv/next/\""},
        {mkupdateBin, {"--next", "https://www.example.com/next/#v2", g, u},
         "--next has a query or a fragment (a \"?\" or \"#\" and what follows): launchers add file names after the "
         "address's path, so give the next version's folder without one"},
        {mkupdateBin, {"--exe", "../l2.exe", g, u}, exe + "\"../l2.exe\""},
        {mkupdateBin, {"--exe", "/system/l2.exe", g, u}, exe + "\"/system/l2.exe\""},
        {mkupdateBin, {"--exe", "system/./l2.exe", g, u}, exe + "\"system/./l2.exe\""},
        {mkupdateBin, {"--channel", "live", g, u}, "--channel signs: it wants --sign KEYFILE"},
        {mkupdateBin, {"--change-channel", "live", g, u}, "--change-channel signs: it wants --sign KEYFILE"},
        {mkupdateBin, {"--rotate-from", "old.key", g, u}, "--rotate-from signs: it wants --sign KEYFILE"},
        {mkupdateBin, {"--sign", "k", "--channel", "a b", g, u}, "--channel wants 1 to 64 of A-Z a-z 0-9 . _ -, not \"a b\""},
        {mkupdateBin, {"--sign", "k", "--channel", "live", "--change-channel", "test", g, u},
         "--change-channel test: the channel was named \"live\" already; name one"},
        {mkupdateBin, {"keygen"}, keygen},
        {mkupdateBin, {"keygen", "a.key", "b.key"}, keygen},
        {runegateSyncBin, {}, "wants a game folder and an update address"},
        {runegateSyncBin, {g}, "wants a game folder and an update address"},
        {runegateSyncBin, {g, url, "extra"}, "wants a game folder and an update address, and \"extra\" is a third"},
        {runegateSyncBin, {"--bogus", g, url}, "unknown option --bogus"},
        {runegateSyncBin, {"--transfers", "0", g, url}, "--transfers wants a number from 1 to 16, not \"0\""},
        {runegateSyncBin, {g, url, "--log"}, "--log wants a value"},
        {runegateSyncBin, {"--download-limit", "abc", g, url},
         "--download-limit wants a number of kilobytes a second, 0 for no limit, not \"abc\""},
        {runegateSyncBin, {"--public-key", "runegate-p256:AAAA", g, url},
         "--public-key: " + parsePublicKeys("runegate-p256:AAAA").error().text()},
        {runegateSyncBin, {"--mirror", "mirror.example.org/u/", g, url},
         "--mirror wants one address starting http:// or https://"},
        {runegateSyncBin, {"--mirror", "http://127.0.0.1:9/m/?token=abc", g, url}, queryLine("--mirror")},
        {runegateSyncBin, {g, "127.0.0.1:9/upd/"}, "the update address must start http:// or https://, not \"127.0.0.1:9/upd/\""},
        {runegateSyncBin, {g, "ftp://127.0.0.1:9/upd/"}, "the update address must start http:// or https://, not \"ftp://127.0.0.1:9/upd/\""},
        {runegateSyncBin, {g, url + "?token=abc"}, queryLine("the update address")},
        {runegateSyncBin, {g, url + "#top"}, queryLine("the update address")},
        {runegateSyncBin, {game.file("no-such-folder"), url}, game.file("no-such-folder") + " is not a folder"},
    };
    for (const Row& row : rows) {
        if (row.tool.empty()) continue;  // runegate-sync: not in the Windows build
        std::vector<std::string> argv = {row.tool};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        // All rows share the assertions below, so the trace is what tells which command failed.
        SCOPED_TRACE(commandLine(argv));
        ToolRun run = runTool(argv);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        const std::vector<std::string> err = lines(run.err);
        // An ASSERT because err[0] and err[1] are read below and must exist. It ends the whole
        // test, so the rows after a failing one are not run.
        ASSERT_GE(err.size(), 2u) << run.err;
        if (row.tool == mkupdateBin) {
            EXPECT_EQ(err, (std::vector<std::string>{"mkupdate: " + row.line, helpHint}));
        } else {
            // The usage that follows may be of any length, so just the first line is compared
            // whole, unlike mkupdate's fixed two.
            EXPECT_EQ(err[0], "runegate-sync: " + row.line);
            EXPECT_TRUE(err[1].starts_with("usage: runegate-sync")) << run.err;
        }
    }
    EXPECT_TRUE(filesUnder(game.path()).empty());  // nothing was made by a refused command
}

// A file an option names that can't be used: one line that names the option and what it
// wants, exit code 1, and the update folder untouched.
TEST(ToolArgumentsTest, FileErrorsNameTheOptionAndSayWhatToDo) {
    TempDir root;
    // update and missing are names only: nothing makes missing, and each row checks that update
    // still doesn't exist.
    const std::string game = root.file("game"), update = root.file("update"), missing = root.file("missing");
    writeFile(joinPath(game, "system/l2.exe"), "game executable");
    // In the game folder yet left out of an update, so --exe must report it differently from a
    // file that isn't there.
    writeFile(joinPath(game, "Runegate.ini"), "the launcher's own");
    // Valid JSON of the wrong shape, so the complaint has to be about the missing list and not the
    // syntax.
    writeFile(root.file("object.json"), R"({"title":"not a list"})");
    // 4 << 20 spaces are 4194304 bytes and the brackets make 4194306, two over 4 MiB. It is still
    // a JSON list, so size is all that can be wrong with it.
    writeFile(root.file("big.json"), "[" + std::string(4 << 20, ' ') + "]");
    // Serves twice: as a key file with the wrong content, and as a game folder that is really a
    // file.
    writeFile(root.file("not.key"), "not a key");
    const std::string key = root.file("operator.key");
    // A real key is needed below: --rotate-from is reached only with a --sign that works, and the
    // last row runs keygen on a file already there.
    ASSERT_EQ(runTool({mkupdateBin, "keygen", key}).exitCode, 0);
    const std::string keyCure = "; give the private key file that \"mkupdate keygen\" wrote";
    // Fragments rather than whole lines, as the reason between them, such as what follows "can't
    // be read (", is not fixed here.
    struct Row {
        std::vector<std::string> args;
        std::vector<std::string> said;  // each in the last line of the error output
    };
    const std::vector<Row> rows = {
        {{missing, update}, {"the game folder " + missing + " can't be read (", "give the folder that holds the game's files"}},
        {{root.file("not.key"), update}, {"the game folder " + root.file("not.key") + " is not a folder: give"}},
        {{"--launcher", missing, game, update}, {"--launcher " + missing + ": ", "; give the launcher to offer"}},
        {{"--news", missing, game, update}, {"--news " + missing + ": ", "; give the news document to publish"}},
        {{"--news", root.file("object.json"), game, update},
         {"--news " + root.file("object.json") + " is not a news document launchers read (", "): it wants a JSON list"}},
        {{"--news", root.file("big.json"), game, update}, {"--news ", "larger than the 4 MiB that launchers read"}},
        {{"--exe", "system/none.exe", game, update},
         {"--exe system/none.exe: the game folder " + game + " has no such file; give the game executable's path"}},
        {{"--exe", "Runegate.ini", game, update},
         {"--exe Runegate.ini is left out of the update (see the warning above): name the game executable"}},
        {{"--sign", missing, game, update}, {"--sign " + missing + ": ", keyCure}},
        {{"--sign", root.file("not.key"), game, update}, {"--sign " + root.file("not.key") + ": not a private key" + keyCure}},
        {{"--sign", key, "--rotate-from", missing, game, update}, {"--rotate-from " + missing + ": ", keyCure}},
        {{"keygen", key}, {"keygen: " + key + " is there already", "never writes over a key", "(--sign " + key + ")"}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> argv = {mkupdateBin};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        SCOPED_TRACE(commandLine(argv));
        ToolRun run = runTool(argv);
        EXPECT_EQ(run.exitCode, 1);
        // Warnings may come first, as in the row whose message points to "the warning above", so
        // the error is sought in the last line.
        const std::string last = lastLine(run.err);
        EXPECT_TRUE(last.starts_with("mkupdate: ")) << run.err;
        for (const std::string& said : row.said) EXPECT_NE(last.find(said), std::string::npos) << said << "\n" << run.err;
        // The command line itself was well formed, so the usage would only bury the error.
        EXPECT_EQ(run.err.find("usage:"), std::string::npos);
        // Checked after each run, so the trace names the command that made the folder.
        EXPECT_FALSE(std::filesystem::exists(fsPath(update)));
    }
}

}  // namespace
}  // namespace runegate
