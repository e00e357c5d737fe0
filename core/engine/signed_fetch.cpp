#include <ctime>

#include "core/engine/engine.h"
#include "core/platform/read_all.h"
#include "core/paths/url.h"
#include "core/signing/signed_document.h"
#include "core/signing/trust_store.h"

namespace runegate {

std::vector<P256Point> Engine::trustedKeys() {
    if (!PublicKeys.empty()) return PublicKeys;
    std::lock_guard lock(trustMu);
    TrustState state = readTrust(TrustFile);
    auto first = state.keys.find(BaseURL);
    if (first == state.keys.end()) return {};
    return {first->second};
}

Result<std::string> Engine::fetchSigned(const Context& ctx, const std::string& reference, std::string_view kind,
                                        std::chrono::nanoseconds limit, std::int64_t byteLimit,
                                        std::vector<P256Point> keys) {
    std::string query = "?t=" + std::to_string(static_cast<long long>(std::time(nullptr)));
    auto response = getFrom(ctx, documentAddresses(), reference + ".signed", query, limit);
    // A server that answers but has no signed copy: stripped, or never signed.
    if (!response && response.error().is(errHttpStatus())) return fail(refusal("signature missing or damaged"));
    if (!response) return fail(response.error());
    auto bytes = readAll(*response->response.body, byteLimit + (maxSignedDocumentBytes - 64 * 1024 * 1024),
                         refusal("signed document too large"));
    if (!bytes) return fail(bytes.error());

    bool firstUse = keys.empty();
    // A key is first trusted only as the main address serves it: a mirror's document read
    // without a key gets no further than an unsigned one would, and leaves no record.
    const bool record = !firstUse || response->address == 0;
    if (firstUse) {
        auto named = namedKey(*bytes);
        if (!named) return fail(named.error());
        keys.push_back(*named);
    }

    std::lock_guard lock(trustMu);
    TrustState state = readTrust(TrustFile);
    const TrustState before = state;
    auto doc = acceptSigned(*bytes, keys, kind, state, BaseURL, std::time(nullptr));
    if (!doc) return fail(doc.error());
    if (firstUse) {
        // Another run may have trusted a key meanwhile: the first one kept stands.
        auto [kept, added] = state.keys.emplace(BaseURL, doc->key);
        if (!added && kept->second != doc->key) return fail(refusal("signed with an unknown key"));
    }
    // Like the cache, the record is advisory for this run: a folder that can't be written
    // still updates, only without the memory of what it accepted.
    if (record && state != before) (void)writeTrust(TrustFile, state);
    return std::string(doc->payload);
}

}  // namespace runegate
