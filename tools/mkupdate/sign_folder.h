#pragma once
// Signing an update folder: manifest.json.signed (and news.json.signed when the news is
// published) beside the documents, as core/signing/signed_document.h describes, and with
// --rotate-from the key rotation statement key-rotation.signed (core/signing/key_rotation.h).
//
// The serial comes from next_serial.h.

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
    std::string channel;                    // the folder's, which the signed news name too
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
