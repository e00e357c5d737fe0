/*
 * Pins down how INI text becomes a map of lower-case keys to values, and where reading stops. Most
 * checks go through ReadIni and a real file; the last two give parseIni a reader of their own, for
 * input a file can't easily supply. Failure has two levels: a file that can't be opened gives no
 * result at all, while trouble further on gives a result that holds both an error and the values
 * read before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ini/ini.h"
#include "core/ini/ini_parse.h"
#include "core/ini/line_scanner.h"
#include "support/scripted_reader.h"
#include "support/temp_dir.h"

using runegate::Error;
using runegate::IniMap;
using runegate::LineScanner;
using runegate::ReadIni;
using runegate::testing::EndlessReader;
using runegate::testing::ScriptedReader;
using runegate::testing::TempDir;
using runegate::testing::writeFile;

namespace {

// The UTF-8 byte order mark.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Writes text to a fresh file and reads it back with ReadIni; reading must not stop early.
IniMap readText(const std::string& text) {
    TempDir dir;
    std::string path = dir.file("Runegate.ini");
    writeFile(path, text);
    auto result = ReadIni(path);
    if (!result) {
        // ASSERT macros return without a value and so work only in void functions; this one
        // records the failure and returns an empty map.
        ADD_FAILURE() << "ReadIni failed: " << result.error().text();
        return {};
    }
    // The message is evaluated only when the check fails, and then there is an error to read.
    EXPECT_FALSE(result->error.has_value()) << result->error->text();
    return result->values;
}

struct IniCase {
    std::string name;
    std::string text;
    IniMap want;
};

TEST(IniTest, ReadsKeysAndValues) {
    // A string and a string_view can't be joined with +, so the cases use a string copy.
    const std::string bom(kBom);
    // The cases fix an order of steps: drop one byte order mark at the very start of a line, trim
    // blanks, skip comments and headers, split at the first equals sign, trim both sides and lower
    // the key. So a mark after blanks stays in the key, and a no-break space before "=" is trimmed
    // away, which leaves an empty key and a skipped line.
    const std::vector<IniCase> cases = {
        {"empty file", "", {}},
        {"comments and headers only", "; comment\n# comment\n[Launcher]\n\n", {}},
        {"plain pairs", "UpdateUrl=http://h/u\nWebsite = http://w \n",
         {{"updateurl", "http://h/u"}, {"website", "http://w"}}},
        {"last line without line feed", "a=1\nb=2", {{"a", "1"}, {"b", "2"}}},
        {"CRLF like LF", "a=1\r\nb = 2 \r\n\r\n", {{"a", "1"}, {"b", "2"}}},
        {"lone CR is not a line end", "a=1\rb=2\n", {{"a", "1\rb=2"}}},
        {"BOM on first line", bom + "UpdateUrl=x\n", {{"updateurl", "x"}}},
        {"BOM before header", bom + "[Launcher]\nk=v\n", {{"k", "v"}}},
        {"BOM before comment", bom + "; a=b\n", {}},
        {"BOM on later line", "a=1\n" + bom + "b=2\n" + bom + "\n", {{"a", "1"}, {"b", "2"}}},
        {"only one BOM dropped", bom + bom + "k=v\n", {{bom + "k", "v"}}},
        {"BOM after blanks kept", "  " + bom + "key=v\n", {{bom + "key", "v"}}},
        {"BOM after blanks hides a comment", " " + bom + "; a=b\n", {{bom + "; a", "b"}}},
        {"key case variants, last wins", "UpdateUrl = a\nupdateurl=b\nUPDATEURL=c\n", {{"updateurl", "c"}}},
        {"key case variants, other order", "UPDATEURL=c\nupdateurl=b\nUpdateUrl = a\n", {{"updateurl", "a"}}},
        {"later equals in value", "Key = a=b\n", {{"key", "a=b"}}},
        {"no inline comments", "Key = value ; note\nk2=v # x\n", {{"key", "value ; note"}, {"k2", "v # x"}}},
        {"value kept verbatim", "Exe = \"C:\\Games\\L2 x\"\\n\nName=MiXeD\n",
         {{"exe", "\"C:\\Games\\L2 x\"\\n"}, {"name", "MiXeD"}}},
        {"empty values", "a=\nb =  \t\n", {{"a", ""}, {"b", ""}}},
        {"key inner blanks kept", "Game  Server = x\n", {{"game  server", "x"}}},
        {"skipped lines", "=value\n   \t \n[Section]key=value\nnoequals\n  ;k=v\n\t#k=v\n", {}},
        {"equals first after trimming", "\xC2\xA0=v\n", {}},
        {"same key in two sections", "[A]\nk=1\n[B]\nk=2\n", {{"k", "2"}}},
        {"non-ASCII key lowered", "\xC3\x84\xC3\x96\xC3\x9C=x\n", {{"\xC3\xA4\xC3\xB6\xC3\xBC", "x"}}},
        {"non-ASCII value untouched", "k=\xC3\x84\xFF\n", {{"k", "\xC3\x84\xFF"}}},
        {"invalid byte in key replaced", "K\xFF=v\n", {{"k\xEF\xBF\xBD", "v"}}},
        {"Unicode blanks trimmed", "\xC2\xA0Key\xE3\x80\x80=\xE3\x80\x80v\xC2\xA0\n", {{"key", "v"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole map, so a key too many fails as well as a missing one.
        EXPECT_EQ(readText(c.text), c.want);
    }
}

TEST(IniTest, MissingFileIsAnOpenError) {
    TempDir dir;
    std::string path = dir.file("absent.ini");
    auto result = ReadIni(path);
    // Here the result itself fails, unlike a read that breaks off later.
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().text().find(path), std::string::npos) << result.error().text();
}

struct LimitCase {
    std::string name;
    std::size_t valueLength;  // of the line "k=<value>" between "a=1" and "z=2"
    std::string lineEnd;      // empty: the long line is the file's last
    bool tooLong;
};

// The limit counts the bytes before "\n", a "\r" included; a last line counts up to the end.
TEST(IniTest, LineLengthLimit) {
    // "k=" adds 2 bytes to the value: 65533 + 2 = 65535 still passes, but a "\r" makes it 65536,
    // one too many.
    const std::vector<LimitCase> cases = {
        {"65,535 bytes", 65533, "\n", false},
        {"65,534 bytes and CRLF", 65532, "\r\n", false},
        {"65,535 bytes and CRLF", 65533, "\r\n", true},
        {"65,536 bytes", 65534, "\n", true},
        {"1 MiB", 1 << 20, "\n", true},
        {"last line of 65,535 bytes", 65533, "", false},
        {"last line of 65,536 bytes", 65534, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("Runegate.ini");
        std::string text = "a=1\nk=" + std::string(c.valueLength, 'v') + c.lineEnd;
        // Without a line end, "z=2" would become part of the long value.
        if (!c.lineEnd.empty()) text += "z=2\n";
        writeFile(path, text);

        auto result = ReadIni(path);
        // An overlong line is no failed result: the error comes along with the values before it.
        ASSERT_TRUE(result.has_value()) << result.error().text();
        if (c.tooLong) {
            ASSERT_TRUE(result->error.has_value());
            EXPECT_NE(result->error->text().find("too long"), std::string::npos) << result->error->text();
            EXPECT_EQ(result->values, (IniMap{{"a", "1"}}));  // nothing from the long line on
        } else {
            EXPECT_FALSE(result->error.has_value()) << result->error->text();
            EXPECT_EQ(result->values.size(), c.lineEnd.empty() ? 2u : 3u);
            // The "\r" counts towards the limit but is trimmed from the value, so the CRLF case
            // has the same length to match.
            EXPECT_EQ(result->values["k"].size(), c.valueLength);
        }
    }
}

// A hostile file of one endless line must be refused after a bounded read, not buffered.
TEST(IniTest, EndlessLineIsRefusedAfterBoundedRead) {
    EndlessReader endless('x');
    auto result = runegate::parseIni(endless);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_TRUE(result.values.empty());
    // The parser may read beyond the limit before it gives up, but by no more than that length
    // again.
    EXPECT_LE(endless.delivered(), 2 * LineScanner::kLineLimit);
}

TEST(IniTest, ReadErrorKeepsEarlierLines) {
    const Error broken("read Runegate.ini: device error");
    // "c=3" has no line feed. At a normal end of file it would count as the last line; before a
    // read error it may be cut short, so it is dropped.
    ScriptedReader in("a=1\nb=2\nc=3", 5, broken);
    auto result = runegate::parseIni(in);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->text(), broken.text());
    EXPECT_EQ(result.values, (IniMap{{"a", "1"}, {"b", "2"}}));  // the unfinished line is not used
}

}  // namespace
