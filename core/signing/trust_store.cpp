/*
 * Judges signed documents against a TrustState in memory and touches no file itself. acceptSigned
 * runs openValid, which only reads the state, then acceptSerial, whose last step is the only write
 * here, so a refusal leaves the state as it was. The news channel is a separate question:
 * acceptSigned doesn't call acceptNewsChannel.
 */
#include "core/signing/trust_store.h"

#include "core/platform/sha256.h"

namespace runegate {

bool isRetired(const TrustState& state, const std::string& address, const P256Point& key) {
    return state.retired.contains(std::pair(address, key));
}

Result<SignedDocument> openValid(std::string_view bytes, std::span<const P256Point> trusted, std::string_view kind,
                                 const TrustState& state, const std::string& address, std::int64_t now) {
    // Asked before openSigned, so a retired key gets this refusal even while trusted still lists
    // it. Bytes that yield no key go on to openSigned.
    if (auto signer = namedKey(bytes); signer && isRetired(state, address, *signer))
        return fail(refusal("signed with a key retired by the folder's key rotation"));
    auto doc = openSigned(bytes, trusted);
    if (!doc) return fail(doc.error());
    // A news document served as the manifest, or the other way round.
    if (doc->kind != kind) return fail(refusal("signature missing or damaged"));
    // The expiry second itself is too late: with expires 1000, now 999 passes and 1000 is refused.
    if (now >= doc->expires) return fail(refusal("the update has expired"));
    return doc;
}

Status acceptSerial(TrustState& state, const std::string& address, const SignedDocument& doc) {
    Sha256 sha;
    sha.update(doc.signedBytes);
    std::string digest = sha.hex();
    auto where = std::pair(address, doc.kind);
    auto seen = state.serials.find(where);
    if (seen != state.serials.end()) {
        if (doc.serial < seen->second.serial) return fail(refusal("older than an update already accepted"));
        // With serial 7 kept, 6 is refused, 8 passes, and 7 passes only with the same digest or
        // when none was kept.
        if (doc.serial == seen->second.serial && !seen->second.digest.empty() && digest != seen->second.digest)
            return fail(refusal("another update under an accepted serial"));
    }
    // A repeat under the same serial writes too, which fills in a digest and expiry unknown until
    // then.
    state.serials[where] = AcceptedSerial{doc.serial, digest, doc.expires};
    return {};
}

Result<SignedDocument> acceptSigned(std::string_view bytes, std::span<const P256Point> trusted, std::string_view kind,
                                    TrustState& state, const std::string& address, std::int64_t now) {
    auto doc = openValid(bytes, trusted, kind, state, address, now);
    if (!doc) return fail(doc.error());
    if (auto fresh = acceptSerial(state, address, *doc); !fresh) return fail(fresh.error());
    return doc;
}

Status acceptNewsChannel(const std::vector<NewsItem>& news, const TrustState& state, const std::string& address) {
    auto kept = state.channels.find(address);
    if (kept == state.channels.end()) return {};
    for (const NewsItem& item : news) {
        // Checked first, so the message below quotes only a well-formed name or "the default".
        if (!item.Channel.empty() && !isChannelName(item.Channel)) return fail(refusal("the news names no valid channel"));
        if (item.Channel != kept->second)
            return fail(refusal("the news is for another channel (" +
                                (item.Channel.empty() ? std::string("the default") : item.Channel) + ", not " +
                                kept->second + ")"));
    }
    return {};
}

}  // namespace runegate
