#pragma once
// The update folder's documents: its manifest and its news, read as they come from a folder
// never seen signed, and otherwise only signed and verified with the keys trusted for it
// (Runegate.trust: the key that last verified the folder, rotations followed, serials and
// channels kept).

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/documents/manifest.h"
#include "core/engine/transport/sources.h"
#include "core/engine/transport/transport.h"
#include "core/platform/ecdsa.h"
#include "core/signing/trust_store.h"

namespace runegate {

// Who the documents are trusted from: the engine's settings, which outlive a fetch.
struct TrustSettings {
    const std::string& baseURL;             // whose record in the trust file holds
    const std::vector<P256Point>& pinned;   // the operator's keys as the player set them
    const std::string& trustFile;
    std::mutex& trustMu;  // one reading and writing of the trust file at a time
};

class DocumentFetch {
public:
    DocumentFetch(const Transport& transport, Sources& sources, TrustSettings trust)
        : transport_(transport), sources_(sources), trust_(trust) {}

    Result<Manifest> manifest(const Context& ctx);
    // The next version's manifest from this fetch's addresses (the next folder's), held to
    // the keys and the channel trusted for the update address and recorded nowhere.
    Result<Manifest> nextManifest(const Context& ctx);
    // reference: where the news lies, relative to the update folder or absolute; empty means "news.json".
    Result<std::vector<NewsItem>> news(const Context& ctx, const std::string& reference);
    // The settings of the last manifest verified from the update address; none when no signed
    // manifest was taken there.
    std::optional<Settings> keptSettings();

private:
    // The keys the documents must be signed with: the pinned ones and the one that last
    // verified a document from the update address; none when neither (no signed folder seen
    // there: documents as they come). A refusal while the trust file is damaged.
    Result<std::vector<P256Point>> trustedKeys();
    // What a caller of fetchSigned does with the verified payload before anything is
    // recorded: decode it, and check or note what it says in state (under address).
    using TakePayload = std::function<Status(std::string_view payload, const std::string& address, TrustState& state)>;
    // Fetches reference + ".signed", verifies it with keys (with none: trusts the key it
    // names, on first use; signed with another key: follows the folder's key rotation
    // statement when one of keys signed it), checks its kind, expiry and serial against
    // the trust file, hands the payload to take, and records the outcome there. Every refusal
    // is errRefused(); nothing is written then, and a record that can't be written is one.
    Status fetchSigned(const Context& ctx, const std::string& reference, std::string_view kind,
                       std::chrono::nanoseconds limit, std::int64_t byteLimit, std::vector<P256Point> keys,
                       const TakePayload& take);
    // The signed document at reference + ".signed", bounded to byteLimit and the header, and
    // whether the main address (not a mirror) served it.
    struct SignedBytes {
        std::string bytes;
        bool fromMainAddress = true;
    };
    Result<SignedBytes> fetchSignedBytes(const Context& ctx, const std::string& reference, std::chrono::nanoseconds limit,
                                         std::int64_t byteLimit);


    const Transport& transport_;
    Sources& sources_;
    TrustSettings trust_;
};

}  // namespace runegate
