/*
 * Pins down how a HashCache turns into JSON text and back: which input ReadJSON merges, drops or
 * refuses, which bytes encodeCache yields, and when WriteJSON touches the file. Tests that need a
 * file make their own TempDir, so no test sees another's. Reading adds to what the destination
 * already holds, which is why tests either seed it with an "old" entry or start from an empty
 * cache. Write tests compare raw bytes, and where a write should be spared, also the file's
 * modification time, since the bytes alone would look the same either way.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/cache/cache_file.h"
#include "core/platform/fs.h"
#include "support/temp_dir.h"

namespace runegate {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// cacheEntry and outside the unnamed one; a failed comparison then shows an entry as {s=1 m=2
// h=x}.
void PrintTo(const cacheEntry& e, std::ostream* os) {
    *os << "{s=" << e.Size << " m=" << e.Mtime << " h=" << e.Hash << "}";
}

namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The ends of the signed 64-bit range, where a reader or writer that went through a double would
// lose digits.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Failure comes in two kinds. Text that parses but holds a wrong type inside an entry still fills
// dest, with just that member left at zero or empty, and reports an error. Text that doesn't parse
// as one whole value, or whose top level is neither an object nor null, reports an error and
// leaves dest alone.
TEST(CacheFileTest, ReadJSON) {
    struct Row {
        std::string name;
        std::string text;
        HashCache want;  // dest afterwards; it starts as {"old": ...}
        bool ok;
    };
    const cacheEntry old{9, 9, "old"};
    // 9223372036854775808 is one more than kMax, so it counts as a wrong type and the size stays
    // 0. The bytes C5 BF are U+017F, the long s, which matches "s" when case is folded; that entry
    // therefore gets size 3.
    const std::vector<Row> rows = {
        {"null empties dest", "null", {}, true},
        {"empty object adds nothing", " {} \n", {{"old", old}}, true},
        {"entries", R"({"a/b":{"s":1,"m":-2,"h":"x"},"c":{"s":9223372036854775807,"m":-9223372036854775808}})",
         {{"old", old}, {"a/b", {1, -2, "x"}}, {"c", {kMax, kMin, ""}}}, true},
        {"member names without case", "{\"a\":{\"S\":1,\"M\":2,\"H\":\"x\"},\"b\":{\"\xC5\xBF\":3}}",
         {{"old", old}, {"a", {1, 2, "x"}}, {"b", {3, 0, ""}}}, true},
        {"unknown members ignored", R"({"a":{"s":1,"x":{"y":[1.5,{}]},"z":"q"}})", {{"old", old}, {"a", {1, 0, ""}}}, true},
        {"later duplicate replaces the whole entry", R"({"a":{"s":1,"m":1},"a":{"h":"x"}})",
         {{"old", old}, {"a", {0, 0, "x"}}}, true},
        {"old entry replaced", R"({"old":{"s":1}})", {{"old", {1, 0, ""}}}, true},
        {"null entry is empty", R"({"a":null})", {{"old", old}, {"a", {}}}, true},
        {"wrong-typed members stay empty", R"({"a":{"s":"1","m":1.5,"h":7},"b":{"s":9223372036854775808,"m":1e3,"h":{}}})",
         {{"old", old}, {"a", {}}, {"b", {}}}, false},
        {"wrong-typed member keeps the others", R"({"a":{"s":[1],"m":5,"h":"x"}})", {{"old", old}, {"a", {0, 5, "x"}}}, false},
        {"non-object entries are empty", R"({"a":5,"b":"x","c":[{"s":1}],"d":true})",
         {{"old", old}, {"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}}, false},

        {"array leaves dest", R"([{"s":1}])", {{"old", old}}, false},
        {"string leaves dest", R"("x")", {{"old", old}}, false},
        {"number leaves dest", "12", {{"old", old}}, false},
        {"text after the object: not used at all", R"({"a":{"s":1}} x)", {{"old", old}}, false},
        {"second value: not used at all", R"({"a":{"s":1}}{})", {{"old", old}}, false},
        {"cut off late: not used at all", R"({"a":{"s":1},"b":{"s":)", {{"old", old}}, false},
        {"empty file", "", {{"old", old}}, false},
        {"invalid UTF-8", "{\"\xFF\":{}}", {{"old", old}}, false},
    };
    TempDir dir;
    std::string path = dir.file("Runegate.cache");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(path, row.text);
        // Made anew for each row, because ReadJSON merges and entries from one row would otherwise
        // show up in the next.
        HashCache dest{{"old", old}};
        Status status = ReadJSON(path, dest);
        // The error is asked for only on failure, since a successful Status holds none.
        EXPECT_EQ(status.has_value(), row.ok) << (status ? "" : status.error().text());
        EXPECT_EQ(dest, row.want);
    }
}

TEST(CacheFileTest, ReadMissingFileFails) {
    TempDir dir;
    HashCache dest{{"old", {1, 2, "h"}}};
    Status status = ReadJSON(dir.file("Runegate.cache"), dest);
    ASSERT_FALSE(status);
    // The message has to name the file, so that a user can tell which one could not be read.
    EXPECT_NE(status.error().text().find("Runegate.cache"), std::string::npos) << status.error().text();
    EXPECT_EQ(dest.size(), 1u);
}

// Entries come out in byte order of their raw paths, not in the order given: Z (5A) before a (61)
// before C3. The comparison of whole files also fixes the member order s, m, h and that zero or
// empty members are written out.
TEST(CacheFileTest, WritesCompactBytes) {
    const HashCache cache = {
        {"a/b.txt", {1, 2, "h1"}},
        {"Z\"<q>\n", {-1, 0, ""}},
        {"\xC3\xA9/x", {kMax, kMin, "ab"}},
    };
    TempDir dir;
    std::string path = dir.file("Runegate.cache");
    ASSERT_TRUE(WriteJSON(path, cache, false));
    EXPECT_EQ(readFile(path),
              R"({"Z\"\u003cq\u003e\n":{"s":-1,"m":0,"h":""},"a/b.txt":{"s":1,"m":2,"h":"h1"},)"
              "\"\xC3\xA9/x\":{\"s\":9223372036854775807,\"m\":-9223372036854775808,\"h\":\"ab\"}}");
    // The text goes through a neighbouring .tmp file, which must be gone once the write has
    // succeeded.
    EXPECT_FALSE(statPath(path + ".tmp"));
}

TEST(CacheFileTest, WritesIndentedBytes) {
    const HashCache cache = {{"b", {3, 4, ""}}, {"a", {1, 2, "h"}}};
    EXPECT_EQ(encodeCache(cache, true),
              "{\n"
              "  \"a\": {\n"
              "    \"s\": 1,\n"
              "    \"m\": 2,\n"
              "    \"h\": \"h\"\n"
              "  },\n"
              "  \"b\": {\n"
              "    \"s\": 3,\n"
              "    \"m\": 4,\n"
              "    \"h\": \"\"\n"
              "  }\n"
              "}");
    // An empty cache has no line break between its braces, even when indented.
    EXPECT_EQ(encodeCache({}, true), "{}");
    EXPECT_EQ(encodeCache({}, false), "{}");
}

TEST(CacheFileTest, EscapesText) {
    struct Row {
        std::string text;
        std::string json;
    };
    // Each byte that can't be part of valid UTF-8 gives its own U+FFFD: E2 84 cut short gives two,
    // the surrogate ED A0 80 three. The literal "a\xFF" "b" is split because b is a hex digit and
    // would be read into the escape.
    const std::vector<Row> rows = {
        {"plain text", R"("plain text")"},
        {"\"\\/", R"("\"\\/")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
        {"\x7f", "\"\x7f\""},
        {"<a>&", R"("\u003ca\u003e\u0026")"},
        {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},  // é € and an emoji
        {"\xE2\x80\xA7", "\"\xE2\x80\xA7\""},                                                  // U+2027, a neighbour
        {"a\xFF" "b", R"("a\ufffdb")"},
        {"\x80", R"("\ufffd")"},
        {"\xE2\x84", R"("\ufffd\ufffd")"},                   // cut short
        {"\xC0\xAF", R"("\ufffd\ufffd")"},                   // overlong
        {"\xE0\x9F\xBF", R"("\ufffd\ufffd\ufffd")"},         // overlong
        {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},         // surrogate
        {"\xF0\x8F\xBF\xBF", R"("\ufffd\ufffd\ufffd\ufffd")"},  // overlong
        {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // beyond U+10FFFF
        {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},          // U+10FFFF itself
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(encodeCache({{"k", {0, 0, row.text}}}, false), R"({"k":{"s":0,"m":0,"h":)" + row.json + "}}");
    }
}

// Texts here are all valid UTF-8, however odd; an invalid byte would be written as U+FFFD and
// could not come back equal.
TEST(CacheFileTest, RoundTrip) {
    const HashCache cache = {
        {"", {0, 0, ""}},
        {"system/l2.exe", {1234, 1733990000123456789, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}},
        {"a\"b\\c<d>&e\tf", {kMax, kMin, "\xE2\x80\xA8"}},
        {"\xC3\xA9t\xC3\xA9/\xF0\x9F\x98\x80", {-1, 1, std::string("\0", 1)}},
    };
    TempDir dir;
    std::string path = dir.file("Runegate.cache");
    for (bool indent : {false, true}) {
        SCOPED_TRACE(indent ? "indented" : "compact");
        // Puts an entry in the file that the next write must replace: if it survived, read would
        // hold "stale" and differ from cache.
        ASSERT_TRUE(WriteJSON(path, {{"stale", {}}}, indent));
        ASSERT_TRUE(WriteJSON(path, cache, indent));  // over the earlier file
        HashCache read;
        Status status = ReadJSON(path, read);
        ASSERT_TRUE(status) << status.error().text();
        EXPECT_EQ(read, cache);
    }
}

TEST(CacheFileTest, ManyEntriesRoundTrip) {
    HashCache cache;
    // Counting up doesn't give path order: file10.dat arrives after file9.dat but sorts before
    // file2.dat, so entries also come in out of order.
    for (int i = 0; i < 20000; ++i) {
        cache["system/file" + std::to_string(i) + ".dat"] = {i, 1733990000123456789 + i,
                                                             "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"};
    }
    std::string text = encodeCache(cache, false);
    HashCache read;
    ASSERT_TRUE(decodeCache(text, read));
    EXPECT_EQ(read, cache);
}

// A file that already holds the encoded bytes is not rewritten; one holding the same
// entries in another layout is.
TEST(CacheFileTest, RewritesOnlyWhenTheBytesDiffer) {
    const HashCache cache = {{"a", {1, 2, "h"}}, {"b", {3, 4, "g"}}};
    TempDir dir;
    std::string path = dir.file("Runegate.cache");
    // Built from a u8string so that the path is taken as UTF-8 on Windows too, where a plain
    // narrow string would be read in the system code page.
    std::filesystem::path file(std::u8string(path.begin(), path.end()));
    for (const std::string& before : {encodeCache(cache, false), encodeCache(cache, true)}) {
        SCOPED_TRACE(before);
        writeFile(path, before);
        // An hour back is far more than any file system's time step, so a rewrite can't end up
        // with the same time by chance.
        auto aged = std::filesystem::last_write_time(file) - std::chrono::hours(1);
        std::filesystem::last_write_time(file, aged);
        ASSERT_TRUE(WriteJSON(path, cache, false));
        EXPECT_EQ(readFile(path), encodeCache(cache, false));
        // The old time must survive exactly when the file began in the compact form; the indented
        // start holds equal entries but other bytes, and is rewritten.
        EXPECT_EQ(std::filesystem::last_write_time(file) == aged, before == encodeCache(cache, false));
    }
}

// Large enough that its text leaves the encoder in many pieces. The hashes are 64 letters from a
// to f, chosen by i % 6, so neighbouring entries differ.
HashCache bigCache() {
    HashCache cache;
    for (int i = 0; i < 20000; ++i)
        cache["system/file" + std::to_string(i) + ".dat"] = {i, 1733990000123456789 + i, std::string(64, 'a' + i % 6)};
    return cache;
}

// The pieces, joined, are the whole text; a big cache comes in many, and a taker that wants no
// more after the first gets no more.
TEST(CacheFileTest, EncodesInPieces) {
    const HashCache cache = bigCache();
    for (bool indent : {false, true}) {
        SCOPED_TRACE(indent);
        std::vector<std::string> pieces;
        encodeCache(cache, indent, [&](std::string_view piece) {
            pieces.emplace_back(piece);
            return true;
        });
        std::string joined;
        for (const std::string& piece : pieces) joined += piece;
        EXPECT_EQ(joined, encodeCache(cache, indent));
        EXPECT_GT(pieces.size(), 10u);
        int calls = 0;
        // The first call raises calls to 1, and 1 < 1 is false, so the taker declines at once; a
        // second call would leave calls at 2.
        encodeCache(cache, indent, [&](std::string_view) { return ++calls < 1; });
        EXPECT_EQ(calls, 1);
    }
}

// A big cache's file, compared piece by piece: left as it is only when it holds exactly the
// encoded bytes, not when it differs in its last piece, is longer or shorter.
TEST(CacheFileTest, ABigCacheIsRewrittenOnlyWhenItsBytesDiffer) {
    const HashCache cache = bigCache();
    const std::string text = encodeCache(cache, false);
    std::string lastChanged = text;
    // The text ends with a quote and two braces, so the tenth byte from the end lies in the last
    // hash. The last path is system/file9999.dat, and 9999 % 6 is 3, so a d becomes an a: same
    // length, still valid JSON, one byte off.
    lastChanged[text.size() - 10] = lastChanged[text.size() - 10] == 'a' ? 'b' : 'a';
    const struct {
        const char* name;
        std::string before;
    } cases[] = {
        {"the same bytes", text},
        {"a byte changed near the end", lastChanged},
        {"a byte more", text + " "},
        {"a byte less", text.substr(0, text.size() - 1)},
        {"none", ""},
    };
    TempDir dir;
    const std::string path = dir.file("Runegate.cache");
    std::filesystem::path file(std::u8string(path.begin(), path.end()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.before);
        auto aged = std::filesystem::last_write_time(file) - std::chrono::hours(1);
        std::filesystem::last_write_time(file, aged);
        ASSERT_TRUE(WriteJSON(path, cache, false));
        EXPECT_EQ(readFile(path), text);
        // A longer or shorter file must count as different even though it agrees with the text
        // over their common length.
        EXPECT_EQ(std::filesystem::last_write_time(file) == aged, c.before == text);
    }
}

// WriteJSON does not create the folder: the error names the .tmp file, the first thing it fails to
// make, and the parent stays empty.
TEST(CacheFileTest, WriteIntoMissingFolderFailsAndLeavesNothing) {
    TempDir dir;
    std::string path = dir.file("missing/Runegate.cache");
    Status status = WriteJSON(path, {{"a", {1, 2, "h"}}}, false);
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().text().find("Runegate.cache.tmp"), std::string::npos) << status.error().text();
    std::filesystem::path folder(std::u8string(dir.path().begin(), dir.path().end()));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
}  // namespace runegate
