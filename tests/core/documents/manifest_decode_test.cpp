#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/json/json_name.h"
#include "core/documents/manifest.h"
#include "support/string_reader.h"

namespace runegate {

// Readable failure output.
void PrintTo(const FileEntry& f, std::ostream* os) {
    *os << "{p=" << f.Path << " s=" << f.Size << " h=" << f.Hash << " z=" << f.GzSize << "}";
}
// Store, Bundles and Mirrors are not printed, nor an entry's place in a bundle, so two manifests
// that differ only there look the same in a failure message.
void PrintTo(const Manifest& m, std::ostream* os) {
    *os << "{generated=" << m.Generated << " updater=";
    // An updater with empty fields still prints braces, while an absent one prints "none": the
    // rows for an empty updater object and for a null updater differ in just this.
    if (m.Updater) *os << "{s=" << m.Updater->Size << " h=" << m.Updater->Hash << "}";
    else *os << "none";
    const Settings& s = m.Settings;
    *os << " settings={" << s.ServerName << "|" << s.WebsiteURL << "|" << s.RegisterURL << "|" << s.NewsURL << "|"
        << s.LoginServer << "|" << s.GameServer << "|" << s.GameExe << "} files=[";
    for (const FileEntry& f : m.Files) PrintTo(f, os);
    *os << "]}";
}

namespace {

using testing::StringReader;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Leaves the other fields at their defaults, so comparing whole manifests also shows that a row
// filled nothing besides its files.
Manifest withFiles(std::vector<FileEntry> files) {
    Manifest m;
    m.Files = std::move(files);
    return m;
}

// What kFullDocument must decode to, so the two have to be changed together. The second file has
// only a path in the document; its zero sizes and empty hash are the defaults for members left
// out.
Manifest fullManifest() {
    Manifest m;
    m.Generated = "2026-12-01T10:00:00Z";
    m.Updater = UpdaterInfo{4812800, "ab12"};
    m.Settings = {"Kestrana", "https://k.example", "https://k.example/reg", "news.json",
                  "login.example.net:2106", "game.example.net:7777", "system/l2.exe"};
    m.Files = {{"system/l2.exe", 1234, "cd34", 567}, {"maps/a b.unr", 0, "", 0}};
    return m;
}

// The line breaks and indents are part of the text, so white space between members is covered too.
// Another test inserts a member at the first brace and before the first "files" in quotes; keep
// that text from appearing earlier as a value.
constexpr const char* kFullDocument = R"({"generated":"2026-12-01T10:00:00Z",
  "updater":{"s":4812800,"h":"ab12"},
  "settings":{"serverName":"Kestrana","website":"https://k.example","register":"https://k.example/reg",
              "news":"news.json","login":"login.example.net:2106","game":"game.example.net:7777",
              "exe":"system/l2.exe"},
  "files":[{"p":"system/l2.exe","s":1234,"h":"cd34","z":567},{"p":"maps/a b.unr"}]})";

// A want of Manifest{} means that decoding succeeds and fills nothing, which is a different
// outcome from an absent want. Rows whose error is just "json: " pin the prefix and leave the
// parser's own wording open.
struct Row {
    std::string name;
    std::string body;
    std::optional<Manifest> want;  // absent: decoding fails
    std::string error = {};        // when failing: a part of the error text
};

// Each body is fed whole, in 7-byte pieces and byte by byte: the outcome must not depend on
// how the network splits it.
void expectDecodes(const Row& row) {
    // The largest size_t hands out the whole body at once; 7 and 1 split names, numbers and
    // escapes at places where the decoder has to carry its state over to the next piece.
    for (std::size_t chunk : {std::numeric_limits<std::size_t>::max(), std::size_t{7}, std::size_t{1}}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        // Decoding uses the reader up, so each chunk size needs a new one.
        StringReader body(row.body, chunk);
        Result<Manifest> got = decodeManifest(body);
        if (row.want) {
            // A failed ASSERT returns from this function only: the remaining chunk sizes of the
            // row are skipped, but the caller still goes on to the next row. It also keeps the
            // dereference below from touching a Result that holds an error.
            ASSERT_TRUE(got) << got.error().text();
            EXPECT_EQ(*got, *row.want);
        } else {
            ASSERT_FALSE(got);
            EXPECT_NE(got.error().text().find(row.error), std::string::npos) << got.error().text();
        }
    }
}

TEST(ManifestDecodeTest, Documents) {
    Manifest updaterOnly;
    updaterOnly.Updater = UpdaterInfo{};
    Manifest settingsK;
    settingsK.Settings.ServerName = "K";
    Manifest generatedB;
    generatedB.Generated = "b";

    const std::vector<Row> rows = {
        {"full document", kFullDocument, fullManifest()},
        {"null document", "null", Manifest{}},
        {"empty object", " {} ", Manifest{}},
        {"missing files", R"({"generated":"x"})", [] { Manifest m; m.Generated = "x"; return m; }()},
        {"capital S fills Size", R"({"files":[{"P":"a","S":12,"H":"h","Z":3}]})", withFiles({{"a", 12, "h", 3}})},
        {"long s folds to s", "{\"\xC5\xBF" "ettings\":{\"\xC5\xBF" "erverName\":\"K\"}}", settingsK},
        {"unknown members ignored, nested or of any type",
         R"({"extra":{"a":[1,{"files":null},[[]]],"s":"x"},"files":[{"p":"a","x":[[{}]],"y":1.5,"u":18446744073709551616,"t":true,"s":1}],"zz":"q"})",
         withFiles({{"a", 1, "", 0}})},
        {"null members leave fields empty", R"({"generated":null,"updater":null,"settings":null,"files":null})", Manifest{}},
        {"null inside records", R"({"settings":{"news":null},"files":[{"p":null,"s":null}]})", withFiles({{}})},
        {"null file is an empty entry", R"({"files":[null,{"p":"b"}]})", withFiles({{}, {"b", 0, "", 0}})},
        {"empty updater object offers an updater", R"({"updater":{}})", updaterOnly},
        {"updater null after an updater", R"({"updater":{"s":1,"h":"x"},"updater":null})", Manifest{}},
        {"later generated wins", R"({"generated":"a","generated":"b"})", generatedB},
        {"later files list replaces", R"({"files":[{"p":"a"}],"files":[{"p":"b"}]})", withFiles({{"b", 0, "", 0}})},
        {"files null after a list", R"({"files":[{"p":"a"}],"files":null})", Manifest{}},
        {"integer limits", R"({"files":[{"s":9223372036854775807,"z":0},{"s":0,"z":-0}]})",
         withFiles({{"", kMax, "", 0}, {"", 0, "", 0}})},
        {"trailing text after the value", R"({"files":[]} garbage {)", Manifest{}},
        {"trailing text after null", "null,,,", Manifest{}},

        {"empty body", "", std::nullopt, "json: "},
        {"white space only", " \n ", std::nullopt, "json: "},
        {"cut off", R"({"files":[{"p":"a")", std::nullopt, "json: "},
        {"syntax error", R"({"files":[{"p":"a"},]})", std::nullopt, "syntax error"},
        {"invalid UTF-8", "{\"generated\":\"\xFF\"}", std::nullopt, "json: "},
        {"string for s", R"({"files":[{"s":"12"}]})", std::nullopt, "size \"s\" is not a 64-bit integer: string"},
        {"fraction for s", R"({"files":[{"s":1.5}]})", std::nullopt, "size \"s\" is not a 64-bit integer: number 1.5"},
        {"1.0 for s", R"({"files":[{"s":1.0}]})", std::nullopt, "size \"s\" is not a 64-bit integer: number 1.0"},
        {"exponent for z", R"({"files":[{"z":1e3}]})", std::nullopt, "gzip size \"z\" is not a 64-bit integer: number 1e3"},
        {"above int64", R"({"files":[{"s":9223372036854775808}]})", std::nullopt,
         "size \"s\" is not a 64-bit integer: number 9223372036854775808"},
        {"below int64", R"({"files":[{"s":-9223372036854775809}]})", std::nullopt,
         "size \"s\" is not a 64-bit integer: number -9223372036854775809"},
        {"fraction for updater s", R"({"updater":{"s":0.5}})", std::nullopt, "updater: size \"s\" is not a 64-bit integer: number 0.5"},
        {"bool for s", R"({"files":[{"s":true}]})", std::nullopt, "size \"s\" is not a 64-bit integer: bool"},
        {"number for p", R"({"files":[{"p":5}]})", std::nullopt, "cannot decode number into text field p"},
        {"object for a setting", R"({"settings":{"news":{}}})", std::nullopt, "cannot decode object into text field news"},
        {"number for generated", R"({"generated":1})", std::nullopt, "cannot decode number into text field generated"},
        {"object for files", R"({"files":{}})", std::nullopt, "cannot decode object into file list"},
        {"number in files", R"({"files":[1]})", std::nullopt, "cannot decode number into file entry"},
        {"array in files", R"({"files":[[]]})", std::nullopt, "cannot decode array into file entry"},
        {"array for settings", R"({"settings":[]})", std::nullopt, "cannot decode array into settings object"},
        {"string for updater", R"({"updater":"x"})", std::nullopt, "cannot decode string into updater object"},
        {"array document", "[]", std::nullopt, "cannot decode array into manifest object"},
        {"number document", "12", std::nullopt, "cannot decode number into manifest object"},
        {"wrong type after good files", R"({"files":[{"p":"a","s":1}],"generated":[]})", std::nullopt,
         "cannot decode array into text field generated"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expectDecodes(row);
    }
}

// A size or offset below 0, or no integer, is a bad manifest whichever reader takes the
// document, and the text names the file by its path (which may come after the bad member).
TEST(ManifestDecodeTest, BadSizesNameTheFile) {
    const std::string h(64, 'e');
    // One entry of mkupdate's shape, with the one member given raw.
    auto entry = [&](const std::string& path, const std::string& member, const std::string& value) {
        std::string s = "1", z = "9", bo = "0";
        if (member == "s") s = value;
        if (member == "z") z = value;
        if (member == "bo") bo = value;
        return R"({"p":")" + path + R"(","s":)" + s + R"(,"h":")" + h + R"(","z":)" + z + R"(,"b":0,"bo":)" + bo + "}";
    };
    auto document = [&](const std::string& files) {
        return R"({"generated":"g","settings":{},"bundles":[")" + h + R"("],"files":[)" + files + "]}";
    };
    const std::string good = entry("system/good.dat", "", "");
    struct BadRow {
        std::string name;
        std::string body;
        std::string error;  // the whole text
    };
    const std::vector<BadRow> rows = {
        {"negative size", document(good + "," + entry("system/l2.exe", "s", "-5")),
         R"(file "system/l2.exe": size "s" is negative: -5)"},
        {"size -1", document(entry("a.dat", "s", "-1")), R"(file "a.dat": size "s" is negative: -1)"},
        {"most negative size", document(entry("a.dat", "s", "-9223372036854775808")),
         R"(file "a.dat": size "s" is negative: -9223372036854775808)"},
        {"negative gzip size", document(entry("maps/a b.unr", "z", "-1")), R"(file "maps/a b.unr": gzip size "z" is negative: -1)"},
        {"negative bundle offset", document(entry("a.dat", "bo", "-8192")),
         R"(file "a.dat": bundle offset "bo" is negative: -8192)"},
        {"fraction for a size", document(entry("a.dat", "s", "1.5")), R"(file "a.dat": size "s" is not a 64-bit integer: number 1.5)"},
        {"exponent for a size", document(entry("a.dat", "s", "1e3")), R"(file "a.dat": size "s" is not a 64-bit integer: number 1e3)"},
        {"size past 64 bits", document(entry("a.dat", "s", "9223372036854775808")),
         R"(file "a.dat": size "s" is not a 64-bit integer: number 9223372036854775808)"},
        {"text for a gzip size", document(entry("a.dat", "z", R"("9")")), R"(file "a.dat": gzip size "z" is not a 64-bit integer: string)"},
        {"bool for a bundle offset", document(entry("a.dat", "bo", "true")),
         R"(file "a.dat": bundle offset "bo" is not a 64-bit integer: bool)"},
        {"fraction for a bundle", R"({"files":[{"p":"a.dat","b":0.5}]})", R"(file "a.dat": bundle "b" is not a 64-bit integer: number 0.5)"},
        {"path after the bad size", R"({"files":[{"s":-5,"h":"x","p":"late/path.dat"}]})",
         R"(file "late/path.dat": size "s" is negative: -5)"},
        {"path after the fraction", R"({"files":[{"s":2.5,"p":"late/path.dat"},{"p":"next"}]})",
         R"(file "late/path.dat": size "s" is not a 64-bit integer: number 2.5)"},
        {"no path", R"({"files":[{"p":"a"},{"z":-3}]})", R"(file 2 of the list (no path): gzip size "z" is negative: -3)"},
        {"a path to quote", R"({"files":[{"p":"say \"hi\"\n.txt","s":-1}]})", R"(file "say \"hi\"\n.txt": size "s" is negative: -1)"},
        {"the first of two bad members", R"({"files":[{"p":"a","z":-2,"s":-1}]})", R"(file "a": size "s" is negative: -1)"},
        {"the updater's size", R"({"updater":{"s":-4812800,"h":"ab12"},"files":[]})", R"(updater: size "s" is negative: -4812800)"},
    };
    for (const BadRow& row : rows) {
        SCOPED_TRACE(row.name);
        for (std::size_t chunk : {std::numeric_limits<std::size_t>::max(), std::size_t{7}, std::size_t{1}}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk));
            StringReader viaFixed(row.body, chunk), general(row.body, chunk);
            Result<Manifest> a = decodeManifest(viaFixed);
            Result<Manifest> b = decodeManifestGeneral(general);
            ASSERT_FALSE(a);
            ASSERT_FALSE(b);
            EXPECT_EQ(a.error().text(), row.error);
            EXPECT_EQ(b.error().text(), row.error);
        }
    }
    // Zero is a size; the shape of the good entry decodes.
    StringReader zero(document(entry("empty.dat", "s", "0") + "," + good));
    auto decoded = decodeManifest(zero);
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(decoded->Files.size(), 2u);
}

// The body may go on after the document (or a slow server may not have closed it yet): the
// decoder stops at the value's last byte and never asks for more.
TEST(ManifestDecodeTest, NeverReadsPastTheValue) {
    // The bare null is the hardest of the three: no closing bracket marks its end, so the decoder
    // must stop at the second l without looking for a delimiter.
    for (std::string body : {std::string(kFullDocument), std::string("null"), std::string(R"({"files":[]})")}) {
        for (std::size_t chunk : {std::numeric_limits<std::size_t>::max(), std::size_t{5}, std::size_t{1}}) {
            SCOPED_TRACE(body + " in pieces of " + std::to_string(chunk));
            StringReader reader(body, chunk);
            // Asking for more after the last byte would give this error instead of a quiet end of
            // input.
            reader.failAtEnd(Error("read past the document"));
            Result<Manifest> got = decodeManifest(reader);
            EXPECT_TRUE(got) << got.error().text();
            // Catches a decoder that asks for more and then drops the error, which the check on
            // the result alone would let through.
            EXPECT_FALSE(reader.readPastText());
        }
    }
}

// A body cut short by the time limit must say so, not only that the JSON ended early.
TEST(ManifestDecodeTest, ReaderErrorIsReturned) {
    static const Error timeout("read: time limit exceeded");
    // The text stops right after the digits 12, where the number could still go on, so the decoder
    // has to ask for more and meets the error there.
    StringReader reader(R"({"files":[{"p":"a","s":12)", 4);
    reader.failAtEnd(timeout);
    Result<Manifest> got = decodeManifest(reader);
    ASSERT_FALSE(got);
    // The whole text is compared: the reader's error comes back without the "json: " that an early
    // end of the document would give, and is() must still recognise it.
    EXPECT_EQ(got.error().text(), "read: time limit exceeded");
    EXPECT_TRUE(got.error().is(timeout));
}

// Some two million bytes read in 16 KiB pieces, so entries fall across piece boundaries at many
// different places.
TEST(ManifestDecodeTest, ManyFiles) {
    constexpr int kFiles = 20000;
    std::string body = R"({"generated":"g","files":[)";
    for (int i = 0; i < kFiles; ++i) {
        // The comma goes before each entry but the first, since one after the last entry would be
        // a syntax error.
        if (i > 0) body += ',';
        body += R"({"p":"system/file)" + std::to_string(i) + R"(.dat","s":)" + std::to_string(i) +
                R"(,"h":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855","z":)" +
                std::to_string(i / 2) + "}";
    }
    body += "]}";
    StringReader reader(body, 16 * 1024);
    Result<Manifest> got = decodeManifest(reader);
    ASSERT_TRUE(got) << got.error().text();
    ASSERT_EQ(got->Files.size(), static_cast<std::size_t>(kFiles));
    // The count shows that no entry was lost, and the last one that its fields still belong
    // together: i is 19999, so z is 19999 / 2 = 9999 in integer division.
    EXPECT_EQ(got->Files.back(), (FileEntry{"system/file19999.dat", 19999,
                                            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 9999}));
}

// Nesting in an ignored member is skipped by counting, up to 10,000 levels in all; deeper
// documents fail rather than let the parser's bookkeeping grow with a hostile body.
TEST(ManifestDecodeTest, NestingLimit) {
    // The generated member comes after the nested one, so finding "g" shows that decoding picked
    // up again at the right place after the skip.
    auto nested = [](std::size_t levels) {
        return R"({"x":)" + std::string(levels, '[') + std::string(levels, ']') + R"(,"generated":"g"})";
    };
    StringReader deepest(nested(9999));  // with the document object: 10,000 levels
    Result<Manifest> got = decodeManifest(deepest);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->Generated, "g");

    // With the document object this makes 10,001 levels, one more than allowed.
    StringReader tooDeep(nested(10000));
    got = decodeManifest(tooDeep);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), "json: exceeded max depth");
}

// Error texts quote the document; a huge token must not make a huge text.
TEST(ManifestDecodeTest, ErrorTextsStayShort) {
    // Each body carries a token of about 100,000 characters into a different kind of error, since
    // each kind builds its text in its own way.
    const std::vector<std::string> bodies = {
        R"({"files":[{"s":1.)" + std::string(100000, '0') + "}]}",   // our own type error
        R"({"files":[{"s":1)" + std::string(100000, '9') + "}]}",    // the parser's overflow error
        R"({"generated":")" + std::string(100000, 'a') + "\\x\"}",   // the parser's escape error
    };
    for (const std::string& body : bodies) {
        // Cut to 20 characters to keep the huge body out of the failure message.
        SCOPED_TRACE(body.substr(0, 20));
        StringReader reader(body);
        Result<Manifest> got = decodeManifest(reader);
        ASSERT_FALSE(got);
        EXPECT_LT(got.error().text().size(), 300u) << got.error().text();
    }
}

// A folder of packs announces them in a top-level member that launchers in players' hands
// skip: its name is no existing member's name in any letter case, and the rest of the
// document decodes exactly as without it.
TEST(ManifestDecodeTest, StoreMemberLeavesTheRestAsItWas) {
    // Ends with a comma so that it can be inserted in front of an existing member.
    const std::string store = R"("packs":"gear1 min=16384 avg=65536 max=262144 threshold=1048576",)";
    const std::string plain = kFullDocument;
    // Tries the member as the first of the document and again between settings and files.
    for (std::size_t at : {plain.find('{') + 1, plain.find("\"files\"")}) {
        std::string announced = plain;
        announced.insert(at, store);
        StringReader withStore(announced), without(plain);
        auto a = decodeManifest(withStore);
        auto b = decodeManifest(without);
        ASSERT_TRUE(a) << a.error().text();
        ASSERT_TRUE(b);
        // Compared field by field because the manifests as a whole differ in Store.
        EXPECT_EQ(a->Generated, b->Generated);
        EXPECT_EQ(a->Updater, b->Updater);
        EXPECT_EQ(a->Settings, b->Settings);
        EXPECT_EQ(a->Files, b->Files);
        EXPECT_EQ(a->Store, "gear1 min=16384 avg=65536 max=262144 threshold=1048576");
    }
    // A store described in another form is no store, and no reason to refuse the document.
    for (const char* other : {R"({"packs":{"v":2,"x":[1]},"files":[{"p":"a"}]})", R"({"packs":7,"files":[{"p":"a"}]})",
                              R"({"files":[{"p":"a"}],"packs":[["gear9"]]})", R"({"packs":null,"files":[{"p":"a"}]})",
                              R"({"store":"gear1 min=16384 avg=65536 max=262144 threshold=1048576","files":[{"p":"a"}]})"}) {
        // An object, a number, a list and null under "packs" each leave Store empty, and so does
        // the right text under the name "store". The file entry must come through whether it
        // stands before or after that member.
        StringReader body(other);
        auto decoded = decodeManifest(body);
        ASSERT_TRUE(decoded) << other;
        EXPECT_EQ(decoded->Store, "") << other;
        EXPECT_EQ(decoded->Files, (std::vector<FileEntry>{{"a", 0, "", 0}})) << other;
    }
    // Member names match without regard to case, so an added name that folded to an existing one
    // would be read as that member. Every pair is tried, the one-letter names of file entries
    // included.
    for (const char* name : {"generated", "updater", "settings", "files", "p", "s", "h", "z", "serverName", "website",
                             "register", "news", "login", "game", "exe", "store", "mirrors", "signed", "channel"}) {
        for (const char* added : {"packs", "PACKS", "bundles", "b", "bo"}) {
            EXPECT_FALSE(json::sameMemberName(added, name)) << added << " / " << name;
        }
    }
}

// Small files' places in bundles: the list of bundles and each entry's index and offset, the
// same through the fixed-form reader and the general decoder; an item of the list that is not
// a text keeps its place (as no bundle), so the entries after it still point where they should.
TEST(ManifestDecodeTest, BundlesAndTheFilesPlacesInThem) {
    // Two 64-character texts in the form of hashes, easy to tell apart in a failure message.
    const std::string a(64, 'a'), b(64, 'b');
    const std::string fixed = R"({"generated":"g","settings":{},"bundles":[")" + a + R"(",")" + b +
                              R"("],"files":[{"p":"x","s":3,"h":"h","z":20,"b":1,"bo":77},{"p":"y","s":1,"h":"h","z":9}]})";
    // Here files come before bundles, so an entry's index is read before the list it points into.
    // The members are also in another order with white space between them, and the list's first
    // item is a number.
    const std::string loose = R"({ "files" : [ {"bo":77, "z":20, "b":1, "p":"x", "s":3, "h":"h"}, {"p":"y","s":1,"h":"h","z":9} ],
                                  "bundles":[7,")" + b + R"("]})";
    for (const std::string& body : {fixed, loose}) {
        StringReader r1(body), r2(body);
        auto viaFixed = decodeManifest(r1);
        auto general = decodeManifestGeneral(r2);
        ASSERT_TRUE(viaFixed) << viaFixed.error().text();
        ASSERT_TRUE(general) << general.error().text();
        ASSERT_EQ(viaFixed->Bundles.size(), 2u);
        EXPECT_EQ(viaFixed->Bundles[1], b);
        // In the second body the number 7 leaves an empty text at index 0. Were it dropped, b
        // would move to index 0 and the first file's index 1 would point past the list.
        EXPECT_EQ(viaFixed->Bundles[0], body == fixed ? a : "");
        ASSERT_EQ(viaFixed->Files.size(), 2u);
        EXPECT_EQ(viaFixed->Files[0].Bundle, 1);
        EXPECT_EQ(viaFixed->Files[0].BundleOffset, 77);
        // An entry without a place gets -1, because 0 is a valid index into the list.
        EXPECT_EQ(viaFixed->Files[1].Bundle, -1);
        EXPECT_EQ(viaFixed->Files, general->Files);
        EXPECT_EQ(viaFixed->Bundles, general->Bundles);
    }
}

// Beyond ASCII letters, the long s matches s and the Kelvin sign matches k, while é and İ match no
// plain letter. A name that is only the beginning of the other does not match, whichever of the
// two is shorter.
TEST(ManifestDecodeTest, MemberNamesMatchWithoutCase) {
    struct NameRow {
        std::string key, name;
        bool same;
    };
    const std::vector<NameRow> rows = {
        {"serverName", "serverName", true},
        {"SERVERNAME", "serverName", true},
        {"servername", "serverName", true},
        {"\xC5\xBF", "s", true},          // U+017F LATIN SMALL LETTER LONG S
        {"\xC5\xBF", "S", true},
        {"\xE2\x84\xAA" "ey", "key", true},  // U+212A KELVIN SIGN
        {"\xC5", "s", false},             // a cut-off long s
        {"\xE2\x84\xAA", "s", false},
        {"\xC3\xA9", "e", false},         // é is no e
        {"\xC4\xB0", "i", false},         // nor is İ an i
        {"ss", "s", false},
        {"", "s", false},
        {"s", "", false},
        {"serverNam", "serverName", false},
        {"serverNamee", "serverName", false},
    };
    for (const NameRow& row : rows) {
        SCOPED_TRACE(row.key + " / " + row.name);
        EXPECT_EQ(json::sameMemberName(row.key, row.name), row.same);
    }
}

}  // namespace
}  // namespace runegate
