#pragma once
// How a synchronisation run ended: the files put in place (and those removed, which left the
// game) and, when it failed, why.

#include <optional>
#include <string>

#include "core/platform/error.h"

namespace runegate {

struct SyncResult {
    int count = 0;
    std::optional<Error> error;
    std::string file;  // the game file whose failure ended the run; empty when it was no file's
    int removed = 0;       // files that left the game removed from the folder
    int removeFailed = 0;  // such files that could not be removed (in use)
};

}  // namespace runegate
