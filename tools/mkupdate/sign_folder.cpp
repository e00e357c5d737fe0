/*
 * Signs an update folder's documents in two stages. prepareSigning loads the keys and fixes one
 * serial and one expiry while the build is still being planned; signFolder runs after
 * manifest.json is written and puts those same values into each signed document. Every signature
 * goes through writeSigned, which tests it before writing. The channel has to be filled in between
 * the two stages, since the signed news depend on it.
 */
#include "tools/mkupdate/sign_folder.h"

#include <vector>

#include "core/platform/fs.h"
#include "core/platform/read_all.h"
#include "core/signing/key_rotation.h"
#include "core/signing/signed_document.h"
#include "tools/mkupdate/news_channel.h"
#include "tools/mkupdate/next_serial.h"
#include "tools/mkupdate/signing_key.h"

namespace runegate::mkupdate {

namespace {

// The private key in the file that flag names.
Result<P256KeyPair> keyOf(const char* flag, const std::string& path) {
    auto key = readPrivateKey(path);
    if (!key)
        return fail(std::string(flag) + " " + path + ": " + key.error().text() +
                    "; give the private key file that \"mkupdate keygen\" wrote");
    return key;
}

// The document is made and checked in memory first, so a failure there leaves what is at path
// untouched.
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
    auto key = keyOf("--sign", o.signingKey);
    if (!key) return fail(key.error());
    // The channel stays empty here; makePlan sets it once it has chosen one.
    FolderSigning signing{*key};
    std::vector<P256Point> ours = {key->point};
    if (!o.rotateFrom.empty()) {
        auto old = keyOf("--rotate-from", o.rotateFrom);
        if (!old) return fail(old.error());
        signing.rotateFrom = *old;
        ours.push_back(old->point);
    }
    auto serial = nextSerial(o.updateFolder, signing.rotateFrom.has_value(), now);
    if (!serial) return fail(serial.error());
    signing.serial = *serial;
    // Widened before multiplying: 30 days add 2,592,000 seconds, but from 24,856 days on the
    // product would no longer fit a 32-bit int.
    signing.expires = now + std::int64_t{o.validDays} * 86400;
    return signing;
}

Status signFolder(const FolderSigning& signing, const std::string& updateFolder, const std::string& manifestText,
                  bool news) {
    // The old key signs the new key's point, so a reader that knows just the old key can verify
    // the new one.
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
        // Signs the bound text, the very bytes just written to news.json, and not the text read
        // before.
        if (auto ok = writeSigned(signing.key, signing, path + ".signed", "news", *bound); !ok) return ok;
    }
    // Comes last, so a failure in the steps above leaves the previous manifest.json.signed in
    // place.
    return writeSigned(signing.key, signing, joinPath(updateFolder, "manifest.json.signed"), "manifest", manifestText);
}

}  // namespace runegate::mkupdate
