#include "tools/mkupdate/sign_folder.h"

#include <algorithm>
#include <ctime>

#include "core/platform/fs.h"
#include "core/platform/read_all.h"
#include "core/signing/signed_document.h"
#include "tools/mkupdate/signing_key.h"

namespace runegate::mkupdate {

namespace {


// The serial of the folder's signed manifest, read with the key it names; 0 when there is none.
std::int64_t lastSerial(const std::string& updateFolder) {
    auto bytes = readFileAll(joinPath(updateFolder, "manifest.json.signed"), maxSignedDocumentBytes, Error("too large"));
    if (!bytes) return 0;
    auto key = namedKey(*bytes);
    if (!key) return 0;
    auto doc = openSigned(*bytes, std::span(&*key, 1));
    return doc ? doc->serial : 0;
}

Status writeSigned(const FolderSigning& s, const std::string& path, std::string_view kind, std::string_view payload) {
    auto doc = makeSigned(s.key, kind, s.serial, s.expires, payload);
    if (!doc) return fail(doc.error());
    // A key file whose halves don't belong together signs what nobody can verify.
    if (!openSigned(*doc, std::span(&s.key.point, 1)))
        return fail("the private key's public half doesn't match its secret");
    return writeFileAtomically(path, *doc);
}

}  // namespace

Result<FolderSigning> prepareSigning(const Options& o) {
    auto key = readPrivateKey(o.signingKey);
    if (!key) return fail(key.error());
    std::int64_t now = std::time(nullptr);
    return FolderSigning{*key, std::max(now, lastSerial(o.updateFolder) + 1), now + std::int64_t{o.validDays} * 86400};
}

Status signFolder(const FolderSigning& signing, const std::string& updateFolder, const std::string& manifestText,
                  bool news) {
    if (news) {
        auto text = readFileAll(joinPath(updateFolder, "news.json"), maxSignedDocumentBytes, Error("news.json: too large to sign"));
        if (!text) return fail(text.error());
        if (auto ok = writeSigned(signing, joinPath(updateFolder, "news.json.signed"), "news", *text); !ok) return ok;
    }
    return writeSigned(signing, joinPath(updateFolder, "manifest.json.signed"), "manifest", manifestText);
}

}  // namespace runegate::mkupdate
