#pragma once
// How a synchronisation run ended: the files put in place and, when it failed, why.

#include <optional>

#include "core/platform/error.h"

namespace runegate {

struct SyncResult {
    int count = 0;
    std::optional<Error> error;
};

}  // namespace runegate
