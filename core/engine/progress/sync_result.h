#pragma once
// How a synchronisation run ended: the files put in place and, when it failed, why.

#include <optional>
#include <string>

#include "core/platform/error.h"

namespace runegate {

struct SyncResult {
    int count = 0;
    std::optional<Error> error;
    std::string file;  // the game file whose failure ended the run; empty when it was no file's
};

}  // namespace runegate
