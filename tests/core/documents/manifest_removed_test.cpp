#include <gtest/gtest.h>

#include "core/documents/manifest.h"
#include "support/string_reader.h"

namespace runegate {
namespace {

const std::string h1(64, 'a'), h2(64, 'b');

// The fixed-form reader and the general decoder read "removed" alike. What can't be read
// whole removes nothing and fails nothing: the rest of the manifest is the same either way.
TEST(ManifestRemovedTest, BothDecodersReadTheList) {
    const struct {
        std::string member;
        std::vector<RemovedFile> removed;
    } cases[] = {
        {R"("removed":[{"p":"a/old.dll","h":[")" + h1 + R"(",")" + h2 + R"("],"n":3}])", {{"a/old.dll", {h1, h2}, 3}}},
        {R"("removed":[{"p":"x","h":[]},{"p":"y","h":[")" + h1 + R"("]}])", {{"x", {}, 0}, {"y", {h1}, 0}}},
        {R"("removed":[])", {}},
        {R"("removed":null)", {}},
        {R"("removed":"a/old.dll")", {}},
        {R"("removed":{"p":"a/old.dll"})", {}},
        // An item that is no object, or that has a member of the wrong type, is dropped alone.
        {R"("removed":["a/old.dll",7,{"p":"kept","h":[")" + h1 + R"("]}])", {{"kept", {h1}, 0}}},
        {R"("removed":[{"p":7,"h":[")" + h1 + R"("]},{"p":"b"}])", {{"b", {}, 0}}},
        {R"("removed":[{"p":"a","h":")" + h1 + R"("}])", {}},
        {R"("removed":[{"p":"a","h":[")" + h1 + R"(",5]}])", {}},
        {R"("removed":[{"p":"a","h":[{"x":1}]}])", {}},
        {R"("removed":[{"p":"a","n":"many"}])", {}},
        {R"("removed":[{"p":"a","n":1.5}])", {}},
        // Unknown members are skipped, names match without case, null is an absent member.
        {R"("removed":[{"P":"a","H":[")" + h1 + R"("],"why":{"x":[1]},"n":null}])", {{"a", {h1}, 0}}},
        {R"("REMOVED":[{"p":"a"}])", {{"a", {}, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        const std::string text =
            R"({"generated":"g",)" + c.member + R"(,"files":[{"p":"f","s":1,"h":")" + h1 + R"(","z":2}],"channel":"c"})";
        testing::StringReader fixed(text, 5), general(text, 5);
        auto a = decodeManifest(fixed);
        auto b = decodeManifestGeneral(general);
        ASSERT_TRUE(a) << a.error().text();
        ASSERT_TRUE(b) << b.error().text();
        EXPECT_EQ(a->Removed, c.removed);
        EXPECT_EQ(*a, *b);
        EXPECT_EQ(a->Channel, "c");
        ASSERT_EQ(a->Files.size(), 1u);
        EXPECT_EQ(a->Files[0].Path, "f");
    }
}

// A later "removed" member replaces an earlier one, as a later "files" list does.
TEST(ManifestRemovedTest, LaterMemberReplacesEarlier) {
    const std::string text = R"({"removed":[{"p":"first"}],"files":[],"removed":[{"p":"second"}]})";
    testing::StringReader body(text);
    auto m = decodeManifest(body);
    ASSERT_TRUE(m) << m.error().text();
    EXPECT_EQ(m->Removed, (std::vector<RemovedFile>{{"second", {}, 0}}));
}

}  // namespace
}  // namespace runegate
