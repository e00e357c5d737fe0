#pragma once
// The room left on a volume, and the one error that means a write found none. One
// implementation per platform: disk_space_posix.cpp (statvfs), disk_space_windows.cpp
// (GetDiskFreeSpaceExW).

#include <cstdint>
#include <string>

#include "core/platform/error.h"

namespace runegate {

// The bytes that this process may still write on the volume holding the folder at path
// (what is free for this user, not what is reserved for the system).
Result<std::int64_t> freeDiskSpace(const std::string& path);

// The error that a file operation wraps when the volume (or the user's quota on it) is full,
// recognised anywhere in a chain by identity (Error::is): "<operation> <path>: the disk is full".
const Error& errDiskFull();

}  // namespace runegate
