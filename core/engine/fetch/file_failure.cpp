/*
 * Puts the clipped file name before an error's cause, and the disk-full text before both when that
 * is the cause.
 */
#include "core/engine/fetch/file_failure.h"

#include "core/platform/disk_space.h"

namespace runegate {

Error fileFailure(const std::string& rel, const Error& cause) {
    if (cause.is(errDiskFull())) return Error::wrap(errDiskFull().text() + " - " + clipped(rel) + ": ", cause);
    return Error::wrap(clipped(rel) + ": ", cause);
}

}  // namespace runegate
