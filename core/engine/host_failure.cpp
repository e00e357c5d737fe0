#include "core/engine/host_failure.h"

#include "core/engine/engine.h"

namespace runegate {

// Every error of get is either a status error (errHttpStatus) or the transport's: the HTTP
// client fails only for transport reasons, and those all mean the host did not deliver.
bool hostFailed(const Error& failure) {
    if (failure.is(errCanceled())) return false;
    return !failure.is(errHttpStatus()) || failure.is(errHostStatus());
}

const Error& errHostStatus() {
    static const Error status = Error::wrap("", errHttpStatus());
    return status;
}

bool isHostStatus(int status) { return status >= 500 || status == 408 || status == 429; }

}  // namespace runegate
