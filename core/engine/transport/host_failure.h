#pragma once
// Which failed requests another address serving the same folder may answer instead.

#include "core/platform/error.h"

namespace runegate {

// Whether a request that failed this way (an error of Transport::get) says the host is unwell
// rather than the folder: no connection, no answer in time, a broken transfer, a 5xx, 408 or
// 429 (the transient failures). A 404 or 403 is the folder's answer and a mirror serves the
// same folder; a corrupted file is checked against the manifest wherever it came from.
bool hostFailed(const Error& failure);

// Whether a status answers for the host rather than the folder.
bool isHostStatus(int status);

}  // namespace runegate
