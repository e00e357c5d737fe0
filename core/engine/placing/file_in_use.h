#pragma once
// The one error meaning that a game file can't be replaced because it is in use: final,
// never retried, recognised anywhere in a chain of errors.

#include "core/platform/error.h"

namespace runegate {

const Error& errFileInUse();

}  // namespace runegate
