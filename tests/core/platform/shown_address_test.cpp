#include <gtest/gtest.h>

#include <string>

#include "core/platform/http.h"
#include "core/platform/shown_address.h"

namespace runegate {
namespace {

TEST(ShownAddressTest, NoUserInformationAndNoQueryWhateverTheSpelling) {
    const struct {
        const char* address;
        const char* shown;
    } rows[] = {
        {"https://example.com/update/", "https://example.com/update/"},
        {"https://player:s3cret@example.com/update/", "https://example.com/update/"},
        {"HTTP://player:s3cret@example.com:8080/update/?token=abc", "HTTP://example.com:8080/update/?..."},
        {"hTtPs://player@example.com/update/", "hTtPs://example.com/update/"},
        {"player:s3cret@example.com/update/?token=abc", "example.com/update/?..."},  // no scheme
        {"127.0.0.1:8080/update/", "127.0.0.1:8080/update/"},
        {"http://u:quote\"and blank<@h/files/a.gz?h=0123", "http://h/files/a.gz?..."},
        // No client reads these as passwords, but whoever typed them meant them so; an "@" in
        // a path looks the same. What is left out past the host is marked.
        {"http://u:pass/word@h/x", "http://...@h/x"},
        {"http://u:pass#word@h/x", "http://...@h/x"},
        {"http://host/a@b/c", "http://...@b/c"},
        // A "?" before the last "@": a password or a query holding it, and all of it may be secret.
        {"http://u:pa?ss@h/x", "http://..."},
        {"http://host/upd/?mail=a@b&key=secret", "http://..."},
        {"http://h/upd/?token=x/manifest.json?t=1", "http://h/upd/?..."},
        {"", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(shownAddress(row.address), row.shown) << row.address;
}

// A transport error quotes the address scrubbed first and clipped after, so a long password
// can't leave part of itself behind the cut.
TEST(ShownAddressTest, ErrorsScrubBeforeTheyClip) {
    const std::string password(300, 'p');
    const std::string prefix = transportPrefix("http://token:" + password + "@127.0.0.1:1/upd/manifest.json?t=1");
    EXPECT_EQ(prefix, "Get \"http://127.0.0.1:1/upd/manifest.json?...\": ");
    const std::string longPath = "http://u:pw@h/" + std::string(400, 'd');
    EXPECT_EQ(transportPrefix(longPath), "Get \"" + clipped("http://h/" + std::string(400, 'd')) + "\": ");
}

}  // namespace
}  // namespace runegate
