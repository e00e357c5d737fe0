#pragma once
// Signing an update folder: manifest.json.signed (and news.json.signed when the news is
// published) beside the documents, as core/signing/signed_document.h describes.
//
// The serial is the current Unix time, or one more than the serial of the folder's
// manifest.json.signed when that is as high already: it rises with every build into the
// same folder, and across fresh folders and new keys as long as the clock does.

#include <cstdint>
#include <string>

#include "core/platform/ecdsa.h"
#include "core/platform/error.h"
#include "tools/mkupdate/options.h"

namespace runegate::mkupdate {

struct FolderSigning {
    P256KeyPair key;
    std::int64_t serial = 0;
    std::int64_t expires = 0;  // Unix seconds
};

// Reads the key and picks the serial and expiry for a build into options.updateFolder.
Result<FolderSigning> prepareSigning(const Options& options);

// Writes news.json.signed (when news) and then manifest.json.signed, each through a
// temporary file and one rename; manifestText is manifest.json's exact content.
Status signFolder(const FolderSigning& signing, const std::string& updateFolder, const std::string& manifestText,
                  bool news);

}  // namespace runegate::mkupdate
