/*
 * Fetches the manifest and the news from BaseURL and decodes them. Both take the same path: one
 * get under a time limit, then a byte-capped reader over the body, handed to the decoder. A failed
 * get is passed on unchanged.
 */
#include <ctime>

#include "core/engine/engine.h"
#include "core/manifest/url.h"
#include "core/platform/limit_reader.h"

namespace runegate {

namespace {

constexpr auto manifestTimeLimit = std::chrono::seconds(20);
constexpr std::int64_t manifestByteLimit = 64 * 1024 * 1024;
constexpr auto newsTimeLimit = std::chrono::seconds(15);
constexpr std::int64_t newsByteLimit = 4 * 1024 * 1024;

// A query that differs every second, so no cache between here and the server answers.
std::string timeQuery() { return "?t=" + std::to_string(static_cast<long long>(std::time(nullptr))); }

}  // namespace

Result<Manifest> Engine::FetchManifest(const Context& ctx) {
    // The time limit keeps running while decodeManifest reads the body below.
    auto response = get(ctx, JoinURL(BaseURL, "manifest.json") + timeQuery(), manifestTimeLimit);
    if (!response) return fail(response.error());
    LimitReader body(*response->body, manifestByteLimit);
    auto manifest = decodeManifest(body);
    if (!manifest) return fail(Error::wrap("bad manifest: ", manifest.error()));
    return manifest;
}

Result<std::vector<NewsItem>> Engine::FetchNews(const Context& ctx, const std::string& reference) {
    // Both branches yield a temporary string, a copy when reference is given; binding it to ref
    // keeps it alive until the function ends.
    const std::string& ref = reference.empty() ? std::string("news.json") : reference;
    auto response = get(ctx, JoinURL(BaseURL, ref) + timeQuery(), newsTimeLimit);
    if (!response) return fail(response.error());
    LimitReader body(*response->body, newsByteLimit);
    return decodeNews(body);
}

}  // namespace runegate
