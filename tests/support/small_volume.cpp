/*
 * Creates the folder and, on Linux, tries to mount a tmpfs on it; a refused mount only leaves
 * mounted_ false.
 */
#include "support/small_volume.h"

#include <filesystem>

#ifdef __linux__
#include <sys/mount.h>
#endif

#include "support/temp_dir.h"

namespace runegate::testing {

SmallVolume::SmallVolume(std::string path, const std::string& size, bool readOnly) : path_(std::move(path)) {
    std::error_code ec;
    std::filesystem::create_directories(fsPath(path_), ec);
#ifdef __linux__
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, ("size=" + size).c_str()) == 0;
#else
    (void)size;
    (void)readOnly;
#endif
}

SmallVolume::~SmallVolume() {
#ifdef __linux__
    // MNT_DETACH takes the mount off the path at once, even while files on it are open.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
#endif
}

}  // namespace runegate::testing
