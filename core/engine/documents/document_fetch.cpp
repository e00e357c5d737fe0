#include <ctime>

#include "core/engine/documents/document_fetch.h"

#include "core/engine/transport/address_list.h"
#include "core/paths/url.h"
#include "core/platform/limit_reader.h"
#include "core/platform/shown_address.h"
#include "core/platform/text_reader.h"
#include "core/signing/signed_document.h"
#include "core/signing/trust_address.h"
#include "core/signing/trust_store.h"

namespace runegate {

namespace {

constexpr auto manifestTimeLimit = std::chrono::seconds(20);
constexpr std::int64_t manifestByteLimit = 64 * 1024 * 1024;
constexpr auto newsTimeLimit = std::chrono::seconds(15);
constexpr std::int64_t newsByteLimit = 4 * 1024 * 1024;

// A query that differs every second, so no cache between here and the server answers.
std::string timeQuery() { return "?t=" + std::to_string(static_cast<long long>(std::time(nullptr))); }

// What the log keeps of a manifest just read.
std::string describe(const Manifest& m, const std::string& from) {
    std::string text = "manifest from " + shownAddress(from) + ": " + std::to_string(m.Files.size()) + " files, generated " +
                       clipped(m.Generated, 64) + (m.Signed.empty() ? ", unsigned" : ", signed");
    for (const std::string& mirror : m.Mirrors) {
        text += ", mirror " + clipped(shownAddress(mirror));
        if (!isHttpAddress(mirror)) text += " (skipped: Runegate asks only http:// and https:// addresses)";
    }
    return text;
}

// A manifest that can't be read, whichever way it came: unless the transfer broke, what
// answers there is no update folder.
Error badManifest(const Error& cause) {
    const Fault fault = cause.fault() == Fault::Unnamed ? Fault::NotAnUpdateFolder : cause.fault();
    return Error::wrap("bad manifest: ", cause, cause.kind(), fault);
}

// A verified manifest binds the folder to its channel: the first named one is kept (a folder
// signed before channels existed is on the default one until then), and from then on only
// manifests for it are taken. Its settings are kept only once its run completes (Sync).
Status takeManifest(const Manifest& manifest, const std::string& address, TrustState& state) {
    if (!manifest.Channel.empty() && !isChannelName(manifest.Channel))
        return fail(refusal("the update names no valid channel"));
    auto kept = state.channels.find(address);
    if (kept != state.channels.end() && kept->second != manifest.Channel)
        return fail(refusal("the update is for another channel (" +
                            (manifest.Channel.empty() ? std::string("the default") : manifest.Channel) + ", not " +
                            kept->second + ")"));
    if (!manifest.Channel.empty()) state.channels[address] = manifest.Channel;
    return {};
}

}  // namespace

// With keys (or a key trusted earlier), only the signed copy is read. Without, the manifest
// is read as it comes; one that says its folder is signed is read again from the signed copy,
// whose key is then trusted from here on.
Result<Manifest> DocumentFetch::manifest(const Context& ctx) {
    sources_.restartDocuments();  // each run tries the main address first again
    auto keys = trustedKeys();
    if (!keys) return fail(keys.error());
    if (keys->empty()) {
        auto response = transport_.getFrom(ctx, sources_.documents(), Request{"manifest.json", timeQuery(), manifestTimeLimit});
        if (!response) return fail(response.error());
        LimitReader body(*response->response.body, manifestByteLimit);
        auto manifest = decodeManifest(body);
        if (!manifest) return fail(badManifest(manifest.error()));
        if (manifest->Signed.empty()) {
            transport_.log(describe(*manifest, sources_.servedBy()));
            return manifest;
        }
    }
    Manifest manifest;
    auto take = [&](std::string_view payload, const std::string& address, TrustState& state) -> Status {
        TextReader body(payload);
        auto decoded = decodeManifest(body);
        if (!decoded) return fail(badManifest(decoded.error()));
        if (auto taken = takeManifest(*decoded, address, state); !taken) return taken;
        manifest = std::move(*decoded);
        return {};
    };
    auto fetched = fetchSigned(ctx, "manifest.json", "manifest", manifestTimeLimit, manifestByteLimit, std::move(*keys), take);
    if (!fetched) return fail(fetched.error());
    transport_.log(describe(manifest, sources_.servedBy()));
    return manifest;
}

// The next version is fetched ahead of its release, so it must pass what the folder's own
// manifest passes (the keys, the kind, the expiry, the channel), but it is not taken: its
// serial is neither checked nor recorded, so the current folder stays acceptable, and the
// files it names are checked against the released manifest again before they are used.
Result<Manifest> DocumentFetch::nextManifest(const Context& ctx) {
    sources_.restartDocuments();
    auto keys = trustedKeys();
    if (!keys) return fail(keys.error());
    if (keys->empty()) {
        // An unsigned folder names an unsigned next one: its files are checked by hash at release.
        auto response = transport_.getFrom(ctx, sources_.documents(), Request{"manifest.json", timeQuery(), manifestTimeLimit});
        if (!response) return fail(response.error());
        LimitReader body(*response->response.body, manifestByteLimit);
        auto manifest = decodeManifest(body);
        if (!manifest) return fail(badManifest(manifest.error()));
        return manifest;
    }
    auto fetched = fetchSignedBytes(ctx, "manifest.json", manifestTimeLimit, manifestByteLimit);
    if (!fetched) return fail(fetched.error());
    std::lock_guard lock(trust_.trustMu);
    auto state = readTrust(trust_.trustFile);
    if (!state) return fail(state.error());
    const std::string address = trustAddress(trust_.baseURL);
    auto doc = openValid(fetched->bytes, *keys, "manifest", *state, address, std::time(nullptr));
    if (!doc) return fail(doc.error());
    TextReader body(doc->payload);
    auto decoded = decodeManifest(body);
    if (!decoded) return fail(badManifest(decoded.error()));
    if (auto taken = takeManifest(*decoded, address, *state); !taken) return fail(taken.error());
    return decoded;
}

Result<std::vector<NewsItem>> DocumentFetch::news(const Context& ctx, const std::string& reference) {
    const std::string& ref = reference.empty() ? std::string("news.json") : reference;
    auto keys = trustedKeys();
    if (!keys) return fail(keys.error());
    if (!keys->empty()) {
        std::vector<NewsItem> news;
        auto take = [&](std::string_view payload, const std::string& address, TrustState& state) -> Status {
            TextReader body(payload);
            auto decoded = decodeNews(body);
            if (!decoded) return fail(decoded.error());
            if (auto bound = acceptNewsChannel(*decoded, state, address); !bound) return bound;
            news = std::move(*decoded);
            return {};
        };
        auto fetched = fetchSigned(ctx, ref, "news", newsTimeLimit, newsByteLimit, std::move(*keys), take);
        if (!fetched) return fail(fetched.error());
        return news;
    }
    auto response = transport_.getFrom(ctx, sources_.documents(), Request{ref, timeQuery(), newsTimeLimit});
    if (!response) return fail(response.error());
    LimitReader body(*response->response.body, newsByteLimit);
    return decodeNews(body);
}

}  // namespace runegate
