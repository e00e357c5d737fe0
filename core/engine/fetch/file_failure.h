#pragma once
// How the failure of one game file reads in the run's error.

#include <string>

#include "core/platform/error.h"

namespace runegate {

// cause, with the file named: "<file>: <cause>", or "the disk is full - <file>: <cause>", the
// cause first, since the status line shows 90 bytes and the path can take them all.
Error fileFailure(const std::string& rel, const Error& cause);

}  // namespace runegate
