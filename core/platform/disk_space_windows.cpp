#include <windows.h>

#include <limits>

#include "core/platform/disk_space.h"
#include "core/platform/utf16.h"

namespace runegate {

Result<std::int64_t> freeDiskSpace(const std::string& path) {
    if (path.find('\0') != std::string::npos) return fail("free space " + clipped(path) + ": the path holds a NUL byte");
    // A folder name; a share's must end in a backslash.
    std::wstring folder = u16(path.empty() ? "." : path);
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    ULARGE_INTEGER available{};  // what this user may still write, quotas counted
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
        return fail("free space " + clipped(path) + ": " + windowsErrorText(GetLastError()));
    const auto most = static_cast<ULONGLONG>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(available.QuadPart > most ? most : available.QuadPart);
}

}  // namespace runegate
