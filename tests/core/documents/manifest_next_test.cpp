#include <gtest/gtest.h>

#include "core/documents/manifest.h"
#include "support/string_reader.h"

namespace runegate {
namespace {

// The fixed-form reader and the general decoder read "next" alike; a form this launcher does
// not know names no next version and fails nothing, as launchers that predate it skip it.
TEST(ManifestNextTest, BothDecodersReadTheMember) {
    const struct {
        const char* member;
        std::string next;
    } cases[] = {
        {R"("next":"https://a/next/")", "https://a/next/"},
        {R"("next":"")", ""},
        {R"("next":null)", ""},
        {R"("next":7)", ""},
        {R"("next":["https://a/next/"])", ""},
        {R"("next":{"u":"https://a/next/"})", ""},
        {R"("NEXT":"https://a/next/")", "https://a/next/"},
        {R"("next":"https://a/1/","next":"https://a/2/")", "https://a/2/"},
        {R"("next":"https://a/1/","next":false)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        const std::string text = std::string(R"({"generated":"g","files":[],)") + c.member + "}";
        testing::StringReader fixed(text), general(text);
        auto a = decodeManifest(fixed);
        auto b = decodeManifestGeneral(general);
        ASSERT_TRUE(a) << a.error().text();
        ASSERT_TRUE(b) << b.error().text();
        EXPECT_EQ(a->Next, c.next);
        EXPECT_EQ(*a, *b);
        EXPECT_EQ(a->Generated, "g");
    }
}

}  // namespace
}  // namespace runegate
