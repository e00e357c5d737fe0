#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/paths/url.h"

using runegate::escapeSeg;
using runegate::JoinURL;

namespace {

struct JoinCase {
    std::string base;
    std::string reference;
    std::string want;
};

TEST(JoinUrlTest, JoinsBaseAndEscapedSegments) {
    const std::vector<JoinCase> cases = {
        // A missing trailing "/" on the base is supplied.
        {"http://h/update", "manifest.json", "http://h/update/manifest.json"},
        {"http://h/update/", "manifest.json", "http://h/update/manifest.json"},
        {"", "manifest.json", "/manifest.json"},
        {"http://h/update", "files/system/l2.exe.gz", "http://h/update/files/system/l2.exe.gz"},
        {"http://h/update", "news/latest news.json", "http://h/update/news/latest%20news.json"},
        // Absolute references are taken as they are, with no escaping.
        {"http://h/update", "https://cdn.example/n.json?lang=en", "https://cdn.example/n.json?lang=en"},
        {"http://h/update", "http://other/a b", "http://other/a b"},
        {"", "https://x/", "https://x/"},
        // The scheme test is exact: anything else is relative.
        {"http://h/u", "HTTPS://host/n.json", "http://h/u/HTTPS%3A//host/n.json"},
        {"http://h/u", "Http://host", "http://h/u/Http%3A//host"},
        {"http://h/u", "http:/x", "http://h/u/http%3A/x"},
        {"http://h/u", "ftp://x", "http://h/u/ftp%3A//x"},
        // Empty segments stay in place; nothing is normalised.
        {"http://h/u", "/x", "http://h/u//x"},
        {"http://h/u", "a//b/", "http://h/u/a//b/"},
        {"http://h/u", "", "http://h/u/"},
        {"http://h/u", "../a/./b", "http://h/u/../a/./b"},
        {"http://h/u?x=1", "a", "http://h/u?x=1/a"},
        {"http://h/u/", "a?b#c", "http://h/u/a%3Fb%23c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("base \"" + c.base + "\", reference \"" + c.reference + "\"");
        EXPECT_EQ(JoinURL(c.base, c.reference), c.want);
    }
}

TEST(EscapeSegTest, KeepsOnlyUnreservedBytes) {
    // Escaping goes byte by byte with upper-case hex digits: "ä" is the two bytes C3 A4 and
    // becomes "%C3%A4". The row that begins with a NUL gives its length, as the string would
    // otherwise end up empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A-Z_0.9~", "A-Z_0.9~"},
        {"abcxyzABCXYZ0189-._~", "abcxyzABCXYZ0189-._~"},
        {"a b+c", "a%20b%2Bc"},
        {"%", "%25"},
        {"\xC3\xA4", "%C3%A4"},
        {"?#:/@!$&'()*,;=[]", "%3F%23%3A%2F%40%21%24%26%27%28%29%2A%2C%3B%3D%5B%5D"},
        {std::string("\0\x1F\x7F\xFF", 4), "%00%1F%7F%FF"},
        {"", ""},
    };
    for (const auto& [segment, want] : cases) {
        SCOPED_TRACE("segment \"" + segment + "\"");
        EXPECT_EQ(escapeSeg(segment), want);
    }
}

}  // namespace
