#include <gtest/gtest.h>

#include "core/documents/manifest.h"
#include "support/string_reader.h"

namespace runegate {
namespace {

// The fixed-form reader and the general decoder read "mirrors" alike; a form this launcher
// does not know names no mirror and fails nothing.
TEST(ManifestMirrorsTest, BothDecodersReadTheMember) {
    const struct {
        const char* member;
        std::vector<std::string> mirrors;
    } cases[] = {
        {R"("mirrors":["https://a/u/","http://b/"])", {"https://a/u/", "http://b/"}},
        {R"("mirrors":[])", {}},
        {R"("mirrors":"https://a/u/")", {}},
        {R"("mirrors":null)", {}},
        {R"("mirrors":["https://a/u/",7,{"x":1},"http://b/"])", {"https://a/u/", "http://b/"}},
        {R"("MIRRORS":["https://a/u/"])", {"https://a/u/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        const std::string text = std::string(R"({"generated":"g",)") + c.member + R"(,"files":[]})";
        testing::StringReader fixed(text), general(text);
        auto a = decodeManifest(fixed);
        auto b = decodeManifestGeneral(general);
        ASSERT_TRUE(a) << a.error().text();
        ASSERT_TRUE(b) << b.error().text();
        EXPECT_EQ(a->Mirrors, c.mirrors);
        EXPECT_EQ(*a, *b);
        EXPECT_EQ(a->Generated, "g");
    }
}

}  // namespace
}  // namespace runegate
