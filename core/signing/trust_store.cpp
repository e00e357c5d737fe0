#include "core/signing/trust_store.h"

#include <charconv>

#include "core/platform/fs.h"
#include "core/platform/read_all.h"
#include "core/platform/sha256.h"
#include "core/signing/public_key.h"

namespace runegate {

namespace {

constexpr std::string_view firstLine = "runegate-trust 1\n";

// The next word of line, up to a blank; none when there is no blank after it.
std::optional<std::string_view> word(std::string_view& line) {
    auto blank = line.find(' ');
    if (blank == 0 || blank == std::string_view::npos) return std::nullopt;
    std::string_view w = line.substr(0, blank);
    line.remove_prefix(blank + 1);
    return w;
}

bool decodeLine(std::string_view line, TrustState& state) {
    auto kind = word(line);
    if (kind == "key") {
        auto text = word(line);
        if (!text || line.empty()) return false;
        auto key = parsePublicKey(*text);
        if (!key) return false;
        return state.keys.emplace(std::string(line), *key).second;
    }
    if (kind != "serial") return false;
    auto document = word(line);
    auto serialText = word(line);
    auto digest = word(line);
    std::int64_t serial = 0;
    if (!document || !serialText || !digest || digest->size() != 64 || line.empty()) return false;
    auto [end, ec] = std::from_chars(serialText->data(), serialText->data() + serialText->size(), serial);
    if (ec != std::errc() || end != serialText->data() + serialText->size() || serial <= 0) return false;
    return state.serials.emplace(std::pair(std::string(line), std::string(*document)),
                                 AcceptedSerial{serial, std::string(*digest)}).second;
}

}  // namespace

std::string encodeTrust(const TrustState& state) {
    std::string out(firstLine);
    for (const auto& [address, key] : state.keys) out += "key " + publicKeyText(key) + " " + address + "\n";
    for (const auto& [where, seen] : state.serials)
        out += "serial " + where.second + " " + std::to_string(seen.serial) + " " + seen.digest + " " + where.first + "\n";
    return out;
}

std::optional<TrustState> decodeTrust(std::string_view text) {
    if (!text.starts_with(firstLine)) return std::nullopt;
    text.remove_prefix(firstLine.size());
    TrustState state;
    while (!text.empty()) {
        auto end = text.find('\n');
        if (end == std::string_view::npos || !decodeLine(text.substr(0, end), state)) return std::nullopt;
        text.remove_prefix(end + 1);
    }
    return state;
}

TrustState readTrust(const std::string& path) {
    auto text = readFileAll(path, maxTrustFileBytes, Error("too large"));
    if (!text) return {};
    return decodeTrust(*text).value_or(TrustState{});
}

Status writeTrust(const std::string& path, const TrustState& state) {
    return writeFileAtomically(path, encodeTrust(state));
}

Status acceptSerial(TrustState& state, const std::string& address, const SignedDocument& doc,
                    const std::string& digest, std::int64_t now) {
    if (now >= doc.expires) return fail(refusal("the update has expired"));
    auto where = std::pair(address, doc.kind);
    auto seen = state.serials.find(where);
    if (seen != state.serials.end()) {
        if (doc.serial < seen->second.serial) return fail(refusal("older than an update already accepted"));
        if (doc.serial == seen->second.serial && digest != seen->second.digest)
            return fail(refusal("another update under an accepted serial"));
    }
    state.serials[where] = AcceptedSerial{doc.serial, digest};
    return {};
}

Result<SignedDocument> acceptSigned(std::string_view bytes, std::span<const P256Point> trusted, std::string_view kind,
                                    TrustState& state, const std::string& address, std::int64_t now) {
    auto doc = openSigned(bytes, trusted);
    if (!doc) return fail(doc.error());
    // A news document served as the manifest, or the other way round.
    if (doc->kind != kind) return fail(refusal("signature missing or damaged"));
    Sha256 sha;
    sha.update(bytes);
    if (auto fresh = acceptSerial(state, address, *doc, sha.hex(), now); !fresh) return fail(fresh.error());
    return doc;
}

}  // namespace runegate
