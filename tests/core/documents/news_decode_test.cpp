/*
 * Checks that decodeNews turns a JSON list into NewsItem records in list order, and that any other
 * kind of document is refused with an error naming what was found. One test runs a table of bodies
 * through a StringReader, whole and byte by byte; the other puts a read error behind the text to
 * see whether the decoder asks for more than it needs.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/documents/manifest.h"
#include "support/string_reader.h"

namespace runegate {

// Stands outside the unnamed namespace so that GoogleTest finds it by argument-dependent lookup.
void PrintTo(const NewsItem& n, std::ostream* os) {
    *os << "{date=" << n.Date << " title=" << n.Title << " text=" << n.Text << "}";
}

namespace {

using testing::StringReader;

// An empty list in want is a success with no items, as for "[]" and "null"; only an absent want
// expects a failure.
struct Row {
    std::string name;
    std::string body;
    std::optional<std::vector<NewsItem>> want;  // absent: decoding fails
    std::string error = {};                     // when failing: a part of the error text
};

// A null item still takes its place in the list as an empty record, and members with unknown names
// are skipped whatever they hold.
TEST(NewsDecodeTest, Documents) {
    const std::vector<Row> rows = {
        {"empty list", "[]", std::vector<NewsItem>{}},
        {"null", "null", std::vector<NewsItem>{}},
        {"items in order",
         R"([{"date":"12 Dec","title":"Winter event","text":"Snow."},{"title":"Second","extra":[{"a":1}],"n":1.5}])",
         std::vector<NewsItem>{{"12 Dec", "Winter event", "Snow."}, {"", "Second", ""}}},
        {"names without case", R"([{"DATE":"d","Title":"t","tExT":"x"}])", std::vector<NewsItem>{{"d", "t", "x"}}},
        {"null item is an empty item", "[null]", std::vector<NewsItem>{{}}},
        {"null members", R"([{"date":null,"title":"t"}])", std::vector<NewsItem>{{"", "t", ""}}},
        {"later duplicate wins", R"([{"title":"a","title":"b"}])", std::vector<NewsItem>{{"", "b", ""}}},
        {"trailing text", "[] and more", std::vector<NewsItem>{}},

        {"object", "{}", std::nullopt, "json: cannot decode object into news list"},
        {"string", R"("news")", std::nullopt, "cannot decode string into news list"},
        {"number item", "[1]", std::nullopt, "cannot decode number into news item"},
        {"array item", "[[]]", std::nullopt, "cannot decode array into news item"},
        {"number for title", R"([{"title":5}])", std::nullopt, "cannot decode number into text field title"},
        {"empty body", "", std::nullopt, "json: "},
        {"cut off", R"([{"title":"a"})", std::nullopt, "json: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new reader for each size, since decoding uses it up.
        for (std::size_t chunk : {std::numeric_limits<std::size_t>::max(), std::size_t{1}}) {
            StringReader body(row.body, chunk);
            Result<std::vector<NewsItem>> got = decodeNews(body);
            if (row.want) {
                ASSERT_TRUE(got) << got.error().text();
                EXPECT_EQ(*got, *row.want);
            } else {
                ASSERT_FALSE(got);
                EXPECT_NE(got.error().text().find(row.error), std::string::npos) << got.error().text();
            }
        }
    }
}

TEST(NewsDecodeTest, StopsAtTheValueAndReportsReadErrors) {
    static const Error reset("read: connection reset");
    {
        // The list is complete, so the error waiting behind it must never be reached.
        StringReader body(R"([{"title":"a"}])", 3);
        body.failAtEnd(reset);
        Result<std::vector<NewsItem>> got = decodeNews(body);
        ASSERT_TRUE(got) << got.error().text();
        EXPECT_EQ(got->size(), 1u);
        EXPECT_FALSE(body.readPastText());
    }
    {
        // Without the closing bracket the decoder has to ask for more, and must return the
        // reader's own error rather than one about JSON that ended early.
        StringReader body(R"([{"title":"a"})", 3);
        body.failAtEnd(reset);
        Result<std::vector<NewsItem>> got = decodeNews(body);
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().is(reset));
    }
}

}  // namespace
}  // namespace runegate
