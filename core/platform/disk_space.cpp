#include "core/platform/disk_space.h"

namespace runegate {

const Error& errDiskFull() {
    static const Error e("the disk is full");
    return e;
}

}  // namespace runegate
