#pragma once
// Signing an update folder: manifest.json.signed (and news.json.signed when the news is
// published) beside the documents, as core/signing/signed_document.h describes, and with
// --rotate-from the key rotation statement key-rotation.signed (core/signing/key_rotation.h).
//
// The serial is the current Unix time, or one more than the serial of the folder's
// manifest.json.signed when that is as high already and the document is one of ours (signed
// with the signing key, or the key being rotated from) that has not expired: it rises with
// every build into the same folder, and across fresh folders and new keys as long as the
// clock does. A document signed with another key, or expired, says nothing about the next
// serial: launchers take a lower serial once the last one they accepted has expired.

#include <cstdint>
#include <optional>
#include <string>

#include "core/platform/ecdsa.h"
#include "core/platform/error.h"
#include "tools/mkupdate/options.h"

namespace runegate::mkupdate {

struct FolderSigning {
    P256KeyPair key;
    std::optional<P256KeyPair> rotateFrom;  // the old key, which signs the rotation statement
    std::int64_t serial = 0;
    std::int64_t expires = 0;  // Unix seconds
};

// Reads the keys and picks the serial and expiry for a build into
// options.updateFolder at the Unix time now.
Result<FolderSigning> prepareSigning(const Options& options, std::int64_t now);

// Writes the rotation statement (when rotating), news.json.signed (when news) and then
// manifest.json.signed, each through a temporary file and one rename; manifestText is
// manifest.json's exact content.
Status signFolder(const FolderSigning& signing, const std::string& updateFolder, const std::string& manifestText,
                  bool news);

}  // namespace runegate::mkupdate
