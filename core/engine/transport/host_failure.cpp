/*
 * Tells failures of the host, by error kind or HTTP status, from other failures.
 */
#include "core/engine/transport/host_failure.h"

namespace runegate {

bool hostFailed(const Error& failure) { return failure.kind() == ErrorKind::Transient; }

bool isHostStatus(int status) { return status >= 500 || status == 408 || status == 429; }

}  // namespace runegate
