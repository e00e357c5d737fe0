#include "core/platform/disk_space.h"

namespace runegate {

const Error& errDiskFull() {
    static const Error e("the disk is full", ErrorKind::Final, Fault::DiskFull);  // another attempt finds no more room
    return e;
}

}  // namespace runegate
