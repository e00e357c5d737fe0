#include "tools/mkupdate/next_serial.h"

#include <algorithm>
#include <limits>

#include "core/platform/fs.h"
#include "core/platform/read_all.h"
#include "core/signing/signed_document.h"

namespace runegate::mkupdate {

namespace {

// The serial of the folder's manifest.json.signed, verified with the key it names (so that a
// damaged file counts for nothing); 0 when there is none.
std::int64_t folderSerial(const std::string& updateFolder) {
    auto bytes = readFileAll(joinPath(updateFolder, "manifest.json.signed"), maxSignedDocumentBytes, Error("too large"));
    if (!bytes) return 0;
    auto key = namedKey(*bytes);
    if (!key) return 0;
    auto doc = openSigned(*bytes, std::span(&*key, 1));
    return doc && doc->kind == "manifest" ? doc->serial : 0;
}

}  // namespace

Result<std::int64_t> nextSerial(const std::string& updateFolder, bool rotating, std::int64_t now) {
    std::int64_t floor = folderSerial(updateFolder);
    if (floor < std::numeric_limits<std::int64_t>::max()) return std::max(now, floor + 1);
    // Players who follow the rotation start their serials again at its statement's.
    if (rotating) return now;
    return fail("manifest.json.signed has the highest serial there is, and launchers that took it take no other: "
                "move to a new key (mkupdate keygen, then --sign with it and --rotate-from this one)");
}

}  // namespace runegate::mkupdate
