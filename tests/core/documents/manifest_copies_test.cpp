#include <gtest/gtest.h>

#include "core/documents/manifest.h"
#include "core/json/json_name.h"
#include "support/string_reader.h"

namespace runegate {
namespace {

// The copies' names ("c" of a file and of the updater) and the folder's layout, read alike
// by the fixed-form reader (the shape mkupdate writes) and the general decoder (any other).
TEST(ManifestCopiesTest, BothDecodersReadTheMembers) {
    const std::string c(64, 'c'), u(64, 'e');
    const std::string fixed = R"({"generated":"g","updater":{"s":5,"h":"h","c":")" + u +
                              R"("},"settings":{},"bundles":[")" + std::string(64, 'a') +
                              R"("],"files":[{"p":"x","s":3,"h":"h","z":20,"c":")" + c +
                              R"("},{"p":"y","s":1,"h":"h","z":9,"b":0,"bo":0}],"layout":"copies"})";
    const std::string loose = R"({ "layout" : "copies", "files" : [ {"C":")" + c +
                              R"(", "z":20, "p":"x", "s":3, "h":"h"}, {"p":"y","s":1,"h":"h","z":9,"b":0,"bo":0} ],
                                  "updater":{"c":")" + u + R"(","h":"h","s":5}, "bundles":[")" +
                              std::string(64, 'a') + R"("]})";
    for (const std::string& body : {fixed, loose}) {
        SCOPED_TRACE(body.substr(0, 40));
        testing::StringReader r1(body), r2(body);
        auto viaFixed = decodeManifest(r1);
        auto general = decodeManifestGeneral(r2);
        ASSERT_TRUE(viaFixed) << viaFixed.error().text();
        ASSERT_TRUE(general) << general.error().text();
        ASSERT_EQ(viaFixed->Files.size(), 2u);
        EXPECT_EQ(viaFixed->Files[0].Copy, c);
        EXPECT_EQ(viaFixed->Files[1].Copy, "");
        ASSERT_TRUE(viaFixed->Updater);
        EXPECT_EQ(viaFixed->Updater->Copy, u);
        EXPECT_EQ(viaFixed->Layout, "copies");
        EXPECT_EQ(*viaFixed, *general);
    }
}

// A layout in a form this launcher does not know is none (files/ is read), and no reason to
// refuse the document; a copy's name of another type is as wrong as a hash of another type.
TEST(ManifestCopiesTest, OtherFormsOfTheMembers) {
    for (const char* layout : {R"("layout":7)", R"("layout":["copies"])", R"("layout":null)", R"("layout":{"a":1})"}) {
        SCOPED_TRACE(layout);
        const std::string body = std::string(R"({"files":[{"p":"a"}],)") + layout + "}";
        testing::StringReader r1(body), r2(body);
        auto a = decodeManifest(r1);
        auto b = decodeManifestGeneral(r2);
        ASSERT_TRUE(a) << a.error().text();
        ASSERT_TRUE(b) << b.error().text();
        EXPECT_EQ(a->Layout, "");
        EXPECT_EQ(*a, *b);
    }
    for (const char* body : {R"({"files":[{"p":"a","c":7}]})", R"({"updater":{"s":1,"h":"h","c":[]}})"}) {
        SCOPED_TRACE(body);
        testing::StringReader r1(body), r2(body);
        EXPECT_FALSE(decodeManifest(r1));
        EXPECT_FALSE(decodeManifestGeneral(r2));
    }
}

// Launchers in players' hands skip the new members because no member they know has their
// names, in any letter case.
TEST(ManifestCopiesTest, NewNamesClashWithNoOther) {
    for (const char* name : {"generated", "updater", "settings", "files", "p", "s", "h", "z", "b", "bo", "serverName",
                             "website", "register", "news", "login", "game", "exe", "packs", "bundles", "mirrors",
                             "signed", "channel"}) {
        for (const char* added : {"c", "layout"}) EXPECT_FALSE(json::sameMemberName(added, name)) << added << " / " << name;
    }
}

}  // namespace
}  // namespace runegate
