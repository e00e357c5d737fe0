#include "tools/mkupdate/sign_folder.h"

#include <vector>

#include "core/platform/fs.h"
#include "core/platform/read_all.h"
#include "core/platform/text_reader.h"
#include "core/signing/key_rotation.h"
#include "core/signing/signed_document.h"
#include "core/signing/trust_store.h"
#include "tools/mkupdate/news_channel.h"
#include "tools/mkupdate/next_serial.h"
#include "tools/mkupdate/signing_key.h"
#include "tools/mkupdate/utf8_paths.h"

namespace runegate::mkupdate {

namespace {

// What the folder's last signed manifest says for the next build's channel, when one of keys
// signed it and it is still valid.
struct Previous {
    std::string channel;
};

std::optional<Previous> previousManifest(const std::string& updateFolder, const std::vector<P256Point>& keys,
                                         std::int64_t now) {
    auto bytes = readFileAll(joinPath(updateFolder, "manifest.json.signed"), maxSignedDocumentBytes, Error("too large"));
    if (!bytes) return std::nullopt;
    auto doc = openSigned(*bytes, keys);
    if (!doc || doc->kind != "manifest" || doc->expires <= now) return std::nullopt;
    TextReader body(doc->payload);
    auto manifest = decodeManifest(body);
    return Previous{manifest ? manifest->Channel : std::string()};
}

// The update folder's own name, in the letters a channel may have.
std::string folderChannel(const std::string& updateFolder) {
    std::filesystem::path path = std::filesystem::absolute(pathOf(updateFolder)).lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
    std::string name = utf8Of(path.filename()).substr(0, 64);
    for (char& c : name)
        if (!isChannelName(std::string_view(&c, 1))) c = '-';
    return name.empty() || name == "." ? "main" : name;
}

Result<std::string> pickChannel(const Options& o, const std::optional<Previous>& previous) {
    std::string previousChannel = previous ? previous->channel : std::string();
    if (o.channel.empty()) return previousChannel.empty() ? folderChannel(o.updateFolder) : previousChannel;
    if (!isChannelName(o.channel))
        return fail("--channel wants 1 to 64 of A-Z a-z 0-9 . _ -, not \"" + o.channel + "\"");
    if (!previousChannel.empty() && previousChannel != o.channel)
        return fail("the folder's signed manifest is for channel \"" + previousChannel +
                    "\": players who took it would refuse channel \"" + o.channel + "\"");
    return o.channel;
}

Status writeSigned(const P256KeyPair& key, const FolderSigning& s, const std::string& path, std::string_view kind,
                   std::string_view payload) {
    auto doc = makeSigned(key, kind, s.serial, s.expires, payload);
    if (!doc) return fail(doc.error());
    // A key file whose halves don't belong together signs what nobody can verify.
    if (!openSigned(*doc, std::span(&key.point, 1))) return fail("the private key's public half doesn't match its secret");
    return writeFileAtomically(path, *doc);
}

}  // namespace

Result<FolderSigning> prepareSigning(const Options& o, std::int64_t now) {
    auto key = readPrivateKey(o.signingKey);
    if (!key) return fail(key.error());
    FolderSigning signing{*key};
    std::vector<P256Point> ours = {key->point};
    if (!o.rotateFrom.empty()) {
        auto old = readPrivateKey(o.rotateFrom);
        if (!old) return fail(old.error());
        signing.rotateFrom = *old;
        ours.push_back(old->point);
    }
    auto previous = previousManifest(o.updateFolder, ours, now);
    auto channel = pickChannel(o, previous);
    if (!channel) return fail(channel.error());
    signing.channel = *channel;
    auto serial = nextSerial(o.updateFolder, signing.rotateFrom.has_value(), now);
    if (!serial) return fail(serial.error());
    signing.serial = *serial;
    signing.expires = now + std::int64_t{o.validDays} * 86400;
    return signing;
}

Status signFolder(const FolderSigning& signing, const std::string& updateFolder, const std::string& manifestText,
                  bool news) {
    if (signing.rotateFrom) {
        auto path = joinPath(updateFolder, std::string(rotationReference) + ".signed");
        if (auto ok = writeSigned(*signing.rotateFrom, signing, path, rotationKind, rotationPayload(signing.key.point)); !ok)
            return ok;
    }
    if (news) {
        const std::string path = joinPath(updateFolder, "news.json");
        auto text = readFileAll(path, maxSignedDocumentBytes, Error("news.json: too large to sign"));
        if (!text) return fail(text.error());
        auto bound = newsForChannel(*text, signing.channel);
        if (!bound) return fail(Error::wrap("news.json: ", bound.error()));
        // news.json says what its signed copy says, so launchers without a key read the same.
        if (auto ok = writeFileAtomically(path, *bound); !ok) return ok;
        if (auto ok = writeSigned(signing.key, signing, path + ".signed", "news", *bound); !ok) return ok;
    }
    return writeSigned(signing.key, signing, joinPath(updateFolder, "manifest.json.signed"), "manifest", manifestText);
}

}  // namespace runegate::mkupdate
