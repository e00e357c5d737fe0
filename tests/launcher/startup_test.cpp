/*
 * Checks what the launcher works out when it starts: its settings from Runegate.ini, the --updated
 * argument, its own folder, and the command line for programs it starts. readConfig turns the INI
 * file into a map with lower-case keys, and creates the file with a default text if it is missing.
 * The configured functions and startupSettings read values out of that map, falling back to
 * defaults, while skippedSettings reports the values that could not be used. Most tests are tables
 * of inputs and expected results; those that touch the disk work in a temporary folder.
 */
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <functional>

#include "cmd/Runegate/app/config.h"
#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/self_update.h"
#include "cmd/Runegate/win32/process.h"
#include "cmd/Runegate/win32/windows_path.h"
#include "core/platform/utf16.h"
#include "support/temp_dir.h"

namespace runegate {
namespace {

using namespace testing;

TEST(ConfigTest, MissingIniGetsTheDefaultTextAndReadsBackEmpty) {
    TempDir dir;
    std::string path = joinWindowsPath(dir.path(), "Runegate.ini");
    // The file does not exist yet, so this call both writes the default text and returns the
    // settings.
    IniMap ini = readConfig(path);

    // The text is compared in full, so a change to the default text has to be made here as well.
    EXPECT_EQ(readFile(path),
              "[Runegate]\n"
              "; Address of the folder where you uploaded the output of Runeforge\n"
              "; (the folder that contains manifest.json). Example:\n"
              "; UpdateUrl=https://www.example.com/update/\n"
              "UpdateUrl=\n"
              "\n"
              "; Optional - normally these come from the server (builder.ini) automatically.\n"
              "Website=\n"
              "Register=\n"
              "LoginServer=\n"
              "GameServer=\n"
              "\n"
              "; Optional - the most that updates download per second, in KB/s (1 KB = 1024 bytes),\n"
              "; so that you can play or watch a stream meanwhile. Empty or 0: no limit. Example:\n"
              "; DownloadLimit=2048\n"
              "DownloadLimit=\n"
              "\n"
              "; Optional - further addresses that serve the same folder, tried in order when\n"
              "; UpdateUrl fails; separated by spaces or commas. Example:\n"
              "; MirrorUrls=https://mirror.example.org/update/ https://cdn.example.net/update/\n"
              "\n"
              "; Optional - the most disk space, in MB, that the next update may take when the server\n"
              "; offers it ahead of its release: it downloads while you play, and installs in moments\n"
              "; on the day. Empty: 4096. 0: don't download it ahead. Example:\n"
              "; NextUpdateSpace=4096\n"
              "NextUpdateSpace=\n");
    // Keys written with nothing after the equals sign are present with an empty value. MirrorUrls
    // appears in comment lines alone, so it has no entry.
    EXPECT_EQ(ini, (IniMap{{"updateurl", ""},
                           {"website", ""},
                           {"register", ""},
                           {"loginserver", ""},
                           {"gameserver", ""},
                           {"downloadlimit", ""},
                           {"nextupdatespace", ""}}));
    EXPECT_EQ(configuredDownloadLimit(ini), 0);
    // Megabytes become bytes by a shift of 20 bits: 4096 MB is 4294967296 bytes.
    EXPECT_EQ(configuredNextUpdateSpace(ini), std::int64_t{4096} << 20);
    EXPECT_EQ(configuredUpdateURL(ini), "");
}

TEST(ConfigTest, ExistingIniIsReadAsItStands) {
    TempDir dir;
    std::string path = joinWindowsPath(dir.path(), "Runegate.ini");
    // The odd form is deliberate: the section name is not Runegate, the key case varies, blanks
    // surround the address and lines end in CRLF. None of it may keep a value from being found.
    const std::string text =
        "[Anything]\r\n"
        "  UPDATEURL =  http://updates.example.net/l2/update/  \r\n"
        "website=https://example.net\r\n"
        "LoginServer=login.example.net:2106\r\n"
        "ServerName=Other\r\nexe=evil.exe\r\nnews=elsewhere.json\r\n";
    writeFile(path, text);

    IniMap ini = readConfig(path);
    // Reading must not rewrite or tidy an existing file, down to its line endings.
    EXPECT_EQ(readFile(path), text);
    EXPECT_EQ(configuredUpdateURL(ini), "http://updates.example.net/l2/update/");
    // Name, game executable and news address can't be set from the INI file.
    EXPECT_EQ(startupSettings(ini), (Settings{"Kestrana", "https://example.net", "", "", "login.example.net:2106", "",
                                              "system/l2.exe"}));
}

// A setting that can't be used is skipped, and named with what happens instead: the run goes
// on as without it.
TEST(ConfigTest, SkippedSettingsAreNamedWithWhatHappensInstead) {
    struct Row {
        const char* name;
        IniMap ini;
        std::int64_t limit;
        std::vector<std::string> mirrors, lines;
        std::string note;  // beneath the status line
    };
    const std::string noLimit =
        "DownloadLimit=2 MB/s in Runegate.ini: no limit until it is in KB/s (2048 for 2 MB/s).";
    const std::string noScheme =
        "Mirror mirror.example.org/update/ in Runegate.ini skipped: it needs http:// or https://.";
    const std::string ftp = "Mirror ftp://files.example.org/ in Runegate.ini skipped: it needs http:// or https://.";
    // A limit is given in KB/s and kept in bytes, so " 2048 " becomes 2097152. Mirrors are split
    // at commas and blanks, and an entry without http or https drops out while the others stay.
    // One skipped setting is shown with its full line as the note; several are counted, and a key
    // is named once even when two of its mirrors were skipped.
    const std::vector<Row> rows = {
        {"a limit with its unit", {{"downloadlimit", "2 MB/s"}}, 0, {}, {noLimit}, noLimit},
        {"a limit in KB/s", {{"downloadlimit", " 2048 "}}, 2048 * 1024, {}, {}, ""},
        {"no limit", {{"downloadlimit", ""}, {"mirrorurls", ""}}, 0, {}, {}, ""},
        {"mirrors without a scheme or with another",
         {{"mirrorurls", "mirror.example.org/update/, https://cdn.example.net/update/ ftp://files.example.org/"}}, 0,
         {"https://cdn.example.net/update/"}, {noScheme, ftp},
         "2 settings in Runegate.ini skipped (MirrorUrls) - Runegate.log says why."},
        {"both", {{"downloadlimit", "fast"}, {"mirrorurls", "mirror.example.org/update/"}}, 0, {},
         {"DownloadLimit=fast in Runegate.ini: no limit until it is in KB/s (2048 for 2 MB/s).", noScheme},
         "2 settings in Runegate.ini skipped (DownloadLimit, MirrorUrls) - Runegate.log says why."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(configuredDownloadLimit(row.ini), row.limit);
        EXPECT_EQ(configuredMirrors(row.ini), row.mirrors);
        const std::vector<SkippedSetting> skipped = skippedSettings(row.ini);
        // The lines are compared in order: the download limit comes before the mirrors, and the
        // mirrors keep the order of the INI file.
        std::vector<std::string> lines;
        for (const SkippedSetting& s : skipped) lines.push_back(s.line);
        EXPECT_EQ(lines, row.lines);
        EXPECT_EQ(skippedSettingsNote(skipped), row.note);
    }
}

// The room for the next version ahead of its release: a value that is not a whole number of
// MB keeps the default, and says so.
TEST(ConfigTest, NextUpdateSpaceIsAWholeNumberOfMB) {
    const std::string skippedLine = "NextUpdateSpace=2 GB in Runegate.ini: 4096 MB until it is a whole number of MB (0: none).";
    // Blanks around the number are allowed, and 0 is a valid value that turns the early download
    // off without a report. A unit, a negative number and a number too large for 64 bits all fall
    // back to 4096 MB and are reported.
    const struct {
        const char* value;
        std::int64_t bytes;
        bool skipped;
    } rows[] = {
        {"", std::int64_t{4096} << 20, false},    {" 512 ", std::int64_t{512} << 20, false},
        {"0", 0, false},                          {"2 GB", std::int64_t{4096} << 20, true},
        {"-1", std::int64_t{4096} << 20, true},   {"99999999999999999999", std::int64_t{4096} << 20, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        const IniMap ini{{"nextupdatespace", row.value}};
        EXPECT_EQ(configuredNextUpdateSpace(ini), row.bytes);
        const std::vector<SkippedSetting> skipped = skippedSettings(ini);
        // Stops the test on a wrong count, since skipped[0] below needs an element.
        ASSERT_EQ(skipped.size(), row.skipped ? 1u : 0u);
        if (row.skipped) {
            EXPECT_EQ(skipped[0].key, "NextUpdateSpace");
        }
    }
    EXPECT_EQ(skippedSettings({{"nextupdatespace", "2 GB"}})[0].line, skippedLine);
}

// With the folder missing, the default text can't be written either. The map then lacks even the
// empty keys, and the server name and game executable still come from the built-in defaults.
TEST(ConfigTest, UnwritableFolderLeavesEveryKeyEmpty) {
    TempDir dir;
    std::string path = joinWindowsPath(dir.path(), "no such folder\\Runegate.ini");
    IniMap ini = readConfig(path);
    EXPECT_TRUE(ini.empty());
    EXPECT_EQ(startupSettings(ini), (Settings{"Kestrana", "", "", "", "", "", "system/l2.exe"}));
}

// Whatever holds the name Runegate.ini holds what the user put there: only a missing file
// gets the default text.
TEST(ConfigTest, IniThatCantBeReadIsNeverReplaced) {
    const std::string userText = "[Runegate]\r\nUpdateUrl=https://mine.example/update/\r\n";
    struct Row {
        const char* name;
        // Puts the obstacle at the INI path before readConfig runs.
        std::function<void(const std::string& path)> make;
    };
    const std::vector<Row> rows = {
        {"a folder", [](const std::string& path) { CreateDirectoryW(u16(path).c_str(), nullptr); }},
        {"a file another program holds unshared", [&](const std::string& path) { writeFile(path, userText); }},
    };
    // Both rows open a handle on the path, read the configuration while it is held, and then look
    // at what is left. The backup flag in the open call is what Windows requires for a handle on a
    // folder.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        std::string path = joinWindowsPath(dir.path(), "Runegate.ini");
        row.make(path);
        // Write access without sharing: reading and replacing are both refused while it is held.
        HANDLE holder = CreateFileW(u16(path).c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        IniMap ini = readConfig(path);
        // Closed before the text is read back, because the handle does not share read access and
        // readFile would be refused.
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);

        EXPECT_TRUE(ini.empty());
        DWORD attributes = GetFileAttributesW(u16(path).c_str());
        // Fails if the path has vanished, which would mean that the user's file or folder was
        // removed.
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        // A folder has no text to compare; that it is still a folder is the whole result for that
        // row.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        EXPECT_EQ(readFile(path), userText);
    }
}

TEST(CommandLineTest, OnlyAnExactFirstArgumentCounts) {
    struct Row {
        std::vector<std::string> args;
        bool updated;
    };
    // The first element is the program name, so the flag counts at index 1 and nowhere else,
    // compared exactly with its case and without trimming. Lists with one element or none must
    // give false rather than be read past their end.
    const std::vector<Row> rows = {
        {{"Runegate.exe"}, false},
        {{}, false},
        {{"Runegate.exe", "--updated"}, true},
        {{"Runegate.exe", "--updated", "more", "args"}, true},
        {{"Runegate.exe", "x", "--updated"}, false},
        {{"Runegate.exe", "--Updated"}, false},
        {{"Runegate.exe", "--updated=1"}, false},
        {{"Runegate.exe", "--updated "}, false},
        {{"--updated"}, false},  // the program name itself
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        EXPECT_EQ(startedUpdated(row.args), row.updated);
    }
    EXPECT_FALSE(commandLineArgs().empty());  // the test program's own name at least
}

TEST(WindowsPathTest, JoinCleans) {
    struct Row {
        std::string dir, rel, want;
    };
    const std::vector<Row> rows = {
        {"C:\\Games\\LineageII", "system\\l2.exe", "C:\\Games\\LineageII\\system\\l2.exe"},
        {"C:\\Games\\LineageII\\", "system/l2.exe", "C:\\Games\\LineageII\\system\\l2.exe"},
        {"C:\\Games\\\\L2\\.\\bin\\..", "system\\l2.exe", "C:\\Games\\L2\\system\\l2.exe"},
        {"C:\\", "..\\Runegate.ini", "C:\\Runegate.ini"},
        {".", "Runegate.ini", "Runegate.ini"},
        {"..\\up", "..\\..\\x", "..\\..\\x"},
        {"\\\\server\\share\\L2", "system/l2.exe", "\\\\server\\share\\L2\\system\\l2.exe"},
        {"D:relative", "a", "D:relative\\a"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dir + " + " + row.rel);
        EXPECT_EQ(joinWindowsPath(row.dir, row.rel), row.want);
    }
}

TEST(LauncherPathsTest, FolderOfTheExecutable) {
    struct Row {
        std::string path, want;
    };
    // The root keeps its backslash, because "C:" alone means the current folder of that drive. A
    // bare file name or an empty path gives ".", the current folder.
    const std::vector<Row> rows = {
        {"C:\\Games\\L2\\Runegate.exe", "C:\\Games\\L2"},
        {"C:\\Runegate.exe", "C:\\"},
        {"Runegate.exe", "."},
        {"", "."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(folderOf(row.path), row.want);
    }
    std::string self = executablePath();
    // Ties the check to the name of the test program: renaming that executable means changing this
    // line.
    EXPECT_TRUE(self.ends_with("launcher_tests.exe")) << self;
}

// A round trip: each argument is quoted, the line is split by the system's parser, and the result
// must equal the input.
TEST(ProcessStartTest, QuotedArgumentsSplitBackUnchanged) {
    // Chosen for the hard cases of Windows quoting. An empty argument needs quotes to exist at
    // all, and a backslash at the end of a quoted one must be doubled, or it would escape the
    // closing quote: "ends with\" has to be written with two.
    const std::vector<std::string> args = {
        "plain", "--updated", "C:\\Games\\Lineage II\\system\\l2.exe", "", "say \"hi\"", "ends\\", "ends with\\",
        "\\\\server\\share\\", "tab\there", "ünïcødé",
    };
    // CommandLineToArgvW treats the first word as the program name, under simpler rules of its
    // own, so a plain name goes first and the comparison starts at index 1.
    std::string line = "prog.exe";
    for (const auto& arg : args) line += " " + quoteArgument(arg);
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(u16(line).c_str(), &count);
    ASSERT_NE(argv, nullptr);
    std::vector<std::string> split;
    for (int i = 1; i < count; ++i) split.push_back(u8(argv[i]));
    // The array and its strings are one block, so a single LocalFree releases them, after the
    // strings have been copied.
    LocalFree(argv);
    EXPECT_EQ(split, args);
}

}  // namespace
}  // namespace runegate
