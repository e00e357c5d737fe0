#pragma once
// ECDSA signatures come in pairs: when (r, s) verifies, so does (r, n - s). Signing writes only
// the form with s at most n / 2, so a signature made here has one form; a launcher still
// accepts either (documents signed before came in both), and tells documents apart by their
// signed bytes, never by their signature.

#include "core/platform/ecdsa.h"

namespace runegate {

// signature with s replaced by n - s when s is above n / 2 (n: the order of P-256).
P256Signature lowS(const P256Signature& signature);

// Whether s is at most n / 2.
bool isLowS(const P256Signature& signature);

}  // namespace runegate
