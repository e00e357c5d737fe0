#pragma once
// The serial of a signed build. Launchers never take a serial below one they took, whoever
// signed it and however long it was valid; only the folder's key rotation starts their
// serials again (core/signing/key_rotation.h). So the next serial is the Unix time, or one
// more than the serial of the folder's manifest.json.signed when that is as high already,
// whatever key signed it and whether or not it has expired: it rises with every build into
// the folder, through a change of keys too (players whose INI names both keys follow no
// rotation, and would refuse a lower serial), and into a fresh folder as long as the clock
// does.

#include <cstdint>
#include <string>

#include "core/platform/error.h"

namespace runegate::mkupdate {

// The serial of a build into updateFolder at the Unix time now; rotating: the build signs a
// key rotation statement. Fails when the folder's serial is the highest there is and the build
// doesn't rotate: no launcher that took it would take another.
Result<std::int64_t> nextSerial(const std::string& updateFolder, bool rotating, std::int64_t now);

}  // namespace runegate::mkupdate
