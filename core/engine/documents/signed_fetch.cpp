#include <algorithm>
#include <ctime>

#include "core/engine/documents/document_fetch.h"
#include "core/paths/url.h"
#include "core/platform/read_all.h"
#include "core/signing/key_rotation.h"
#include "core/signing/signed_document.h"
#include "core/signing/trust_address.h"
#include "core/signing/trust_store.h"

namespace runegate {

Result<std::vector<P256Point>> DocumentFetch::trustedKeys() {
    std::lock_guard lock(trust_.trustMu);
    auto state = readTrust(trust_.trustFile);
    if (!state) return fail(state.error());
    std::vector<P256Point> keys = trust_.pinned;
    auto kept = state->keys.find(trustAddress(trust_.baseURL));
    if (kept != state->keys.end() && std::find(keys.begin(), keys.end(), kept->second) == keys.end())
        keys.push_back(kept->second);
    return keys;
}

std::optional<Settings> DocumentFetch::keptSettings() {
    std::lock_guard lock(trust_.trustMu);
    return readKeptSettings(trust_.trustFile, trustAddress(trust_.baseURL));
}

Result<DocumentFetch::SignedBytes> DocumentFetch::fetchSignedBytes(const Context& ctx, const std::string& reference,
                                                     std::chrono::nanoseconds limit, std::int64_t byteLimit) {
    std::string query = "?t=" + std::to_string(static_cast<long long>(std::time(nullptr)));
    auto response = transport_.getFrom(ctx, sources_.documents(), Request{reference + ".signed", query, limit});
    // A server that answers but has no signed copy: stripped, or never signed.
    if (!response && response.error().is(errHttpStatus())) return fail(refusal("signature missing or damaged"));
    if (!response) return fail(response.error());
    auto bytes = readAll(*response->response.body, byteLimit + (maxSignedDocumentBytes - 64 * 1024 * 1024),
                         refusal("signed document too large"));
    if (!bytes) return fail(bytes.error());
    return SignedBytes{std::move(*bytes), response->address == 0};
}

Status DocumentFetch::fetchSigned(const Context& ctx, const std::string& reference, std::string_view kind,
                           std::chrono::nanoseconds limit, std::int64_t byteLimit, std::vector<P256Point> keys,
                           const TakePayload& take) {
    auto fetched = fetchSignedBytes(ctx, reference, limit, byteLimit);
    if (!fetched) return fail(fetched.error());
    const std::string& bytes = fetched->bytes;

    bool firstUse = keys.empty();
    auto signer = namedKey(bytes);
    std::optional<std::string> statement;
    if (firstUse && signer) keys.push_back(*signer);
    if (!firstUse && signer && std::find(keys.begin(), keys.end(), *signer) == keys.end()) {
        // Signed with a key not trusted here: the folder may have moved to it.
        auto rotation = fetchSignedBytes(ctx, std::string(rotationReference), limit, 0);
        if (!rotation && !rotation.error().is(errRefused())) return fail(rotation.error());
        if (rotation) statement = std::move(rotation->bytes);
    }

    std::lock_guard lock(trust_.trustMu);
    auto state = readTrust(trust_.trustFile);
    if (!state) return fail(state.error());
    const TrustState before = *state;
    const std::string address = trustAddress(trust_.baseURL);
    if (statement) {
        if (auto followed = followRotation(*state, address, *statement, keys, *signer, std::time(nullptr)); !followed)
            return fail(followed.error());
        keys.push_back(*signer);
    }
    auto doc = acceptSigned(bytes, keys, kind, *state, address, std::time(nullptr));
    if (!doc) return fail(doc.error());
    // Another run may have trusted another key meanwhile: the first one kept stands.
    auto kept = state->keys.find(address);
    if (firstUse && kept != state->keys.end() && kept->second != doc->key)
        return fail(unknownKeyRefusal());
    // The key that verified the folder holds it from now on, pinned, first seen or rotated to.
    state->keys[address] = doc->key;
    if (auto taken = take(doc->payload, address, *state); !taken) return fail(taken.error());
    // A key is first trusted only as the main address serves it: a mirror's document read
    // without a key gets no further than an unsigned one would, and leaves no record.
    if (firstUse && !fetched->fromMainAddress) return {};
    if (*state == before) return {};
    // Without the record a stripped folder would be taken next time: no record, no update.
    if (auto written = writeTrust(trust_.trustFile, *state); !written)
        return fail(refusal("Runegate.trust can't be written: " + written.error().text()));
    return {};
}

}  // namespace runegate
