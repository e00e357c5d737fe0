/*
 * Turns the block count that statvfs reports for a volume into a byte count that fits a signed
 * 64-bit integer.
 */
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "core/platform/disk_space.h"

namespace runegate {

Result<std::int64_t> freeDiskSpace(const std::string& path) {
    if (path.find('\0') != std::string::npos) return fail("statvfs " + clipped(path) + ": the path holds a NUL byte");
    struct statvfs st {};
    if (::statvfs(path.empty() ? "." : path.c_str(), &st) != 0)
        return fail("statvfs " + clipped(path) + ": " + std::strerror(errno));
    // f_bavail: the blocks an unprivileged writer may take, in units of f_frsize.
    const auto blocks = static_cast<std::uint64_t>(st.f_bavail);
    const auto unit = static_cast<std::uint64_t>(st.f_frsize);
    const auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Dividing the limit keeps the test itself from overflowing: with 4096-byte units, more than
    // 2251799813685247 blocks answers the int64 maximum. A unit of 0 skips the division and gives
    // 0.
    if (unit != 0 && blocks > most / unit) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(blocks * unit);
}

}  // namespace runegate
