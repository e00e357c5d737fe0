/*
 * Supplies two key pairs, two payloads and six signed documents as literal text. Each document is
 * a block of header lines, a blank line and then the body. The documents differ from each other in
 * few respects (signer, serial, expiry, kind or body), so a test can pair two of them and see the
 * effect of that difference. The key line of a document repeats the matching public key constant
 * exactly.
 */
#pragma once
// Fixed signed documents, made once with the test keys below (never used for anything but
// tests; the private halves are here so the vectors can be remade), so that the OpenSSL and
// the BCrypt build verify exactly the same bytes. Expiry 4102444800 is 2100-01-01.

#include <string>

namespace runegate::testing {

// The raw string closes on the next line, so the private key text ends in a line break; the public
// key constants have none.
inline const std::string testPrivateKeyA =
    R"doc(runegate-p256-private:sdvdpLtKXUnBNhfbeheBxDfJPmihN3YD9R7PJ8iSL0UEax4DlGl0w1JkpdeWBkdqP2R8rX3Z9c1C9Mt5+IYAMW92W/+JgTwbRGDV3RPb6lUIEmmguhkfH7zlnY+nBU0HYg==
)doc";

inline const std::string testPublicKeyA =
    R"doc(runegate-p256:BGseA5RpdMNSZKXXlgZHaj9kfK192fXNQvTLefiGADFvdlv/iYE8G0Rg1d0T2+pVCBJpoLoZHx+85Z2PpwVNB2I=)doc";

inline const std::string testPrivateKeyB =
    R"doc(runegate-p256-private:u6qFfVpSqJQLXPxjN02IxmipY6x8ULfkS0SXg4Ad2t0EDA1+DIaDhs5tY/opoZR/dNZNrDAH9nD/7Ee2empGYSbgZ1iErK1WLG2eepJc/5ofeGn8anP/wZpH5S40FmJTQw==
)doc";

inline const std::string testPublicKeyB =
    R"doc(runegate-p256:BAwNfgyGg4bObWP6KaGUf3TWTawwB/Zw/+xHtnpqRmEm4GdYhKytVixtnnqSXP+aH3hp/Gpz/8GaR+UuNBZiU0M=)doc";

// Body of signedSerial5, signedByB and signedExpired, including the final line break, so it can be
// compared byte for byte.
inline const std::string payloadFirst =
    R"doc({"generated":"test","settings":{"exe":"system/game.exe"},"files":[]}
)doc";

// Body of signedSerial5Other and signedSerial6; only the exe setting differs from payloadFirst.
inline const std::string payloadSecond =
    R"doc({"generated":"test","settings":{"exe":"system/other.exe"},"files":[]}
)doc";

inline const std::string signedSerial5 =
    R"doc(runegate-signed 1
signature T8SjEuhL60RWNiX3cjXhxXkNyvJ+mLnHrHURq7xiptAlMl/pnICTdZzepT6qCD+lcYmdr4UXRXQLkcqnu3hDww==
key runegate-p256:BGseA5RpdMNSZKXXlgZHaj9kfK192fXNQvTLefiGADFvdlv/iYE8G0Rg1d0T2+pVCBJpoLoZHx+85Z2PpwVNB2I=
document manifest
serial 5
expires 4102444800

{"generated":"test","settings":{"exe":"system/game.exe"},"files":[]}
)doc";

// Same key and serial as signedSerial5 but another body: two validly made documents that compete
// for one serial.
inline const std::string signedSerial5Other =
    R"doc(runegate-signed 1
signature GQO4m+5orUf0+5V1qL7CTeWLNn5oZuisBwxTenhOLDyRbAvQ/t3tH8vOVPGO69RS626KKR0Fs9uKiFHoBJWCVA==
key runegate-p256:BGseA5RpdMNSZKXXlgZHaj9kfK192fXNQvTLefiGADFvdlv/iYE8G0Rg1d0T2+pVCBJpoLoZHx+85Z2PpwVNB2I=
document manifest
serial 5
expires 4102444800

{"generated":"test","settings":{"exe":"system/other.exe"},"files":[]}
)doc";

// The body of signedSerial5Other again, under the next higher serial.
inline const std::string signedSerial6 =
    R"doc(runegate-signed 1
signature 4nxJx5pKDrO0rpB7U+Hgj0iDLjbInDC/xFH8wggWkHRvSsu6CpaTfX1zliZnMauv8S+eE0+5mbgrNcNK+dGCFA==
key runegate-p256:BGseA5RpdMNSZKXXlgZHaj9kfK192fXNQvTLefiGADFvdlv/iYE8G0Rg1d0T2+pVCBJpoLoZHx+85Z2PpwVNB2I=
document manifest
serial 6
expires 4102444800

{"generated":"test","settings":{"exe":"system/other.exe"},"files":[]}
)doc";

// Names key B and has a higher serial than the key A manifests for 5 and 6, so the signer is what
// sets it apart, not an old serial.
inline const std::string signedByB =
    R"doc(runegate-signed 1
signature 0UHSzQVJstW4RIkExRih9rJD5KUXjfv6bcLw5qS8VtHKLWrdhQ8yM5OA3IZQIrXoNgiZlRqaUNivWyvSiT3ebg==
key runegate-p256:BAwNfgyGg4bObWP6KaGUf3TWTawwB/Zw/+xHtnpqRmEm4GdYhKytVixtnnqSXP+aH3hp/Gpz/8GaR+UuNBZiU0M=
document manifest
serial 7
expires 4102444800

{"generated":"test","settings":{"exe":"system/game.exe"},"files":[]}
)doc";

// The expiry is a Unix time already past, while the serial is higher than in the other manifests,
// so age by serial plays no part.
inline const std::string signedExpired =
    R"doc(runegate-signed 1
signature Gt1vX8DDAWPq5iCX8qRBX5VvXbaJMkUjnAmXrcm8cR9VBJCv1jQhvoym5L9F1GJgjtciwc3H701aHLnoFPXJEg==
key runegate-p256:BGseA5RpdMNSZKXXlgZHaj9kfK192fXNQvTLefiGADFvdlv/iYE8G0Rg1d0T2+pVCBJpoLoZHx+85Z2PpwVNB2I=
document manifest
serial 8
expires 1700000000

{"generated":"test","settings":{"exe":"system/game.exe"},"files":[]}
)doc";

// The document line says news instead of manifest and the body is an empty JSON array; key A and
// the far expiry are as in signedSerial5.
inline const std::string signedNews =
    R"doc(runegate-signed 1
signature jY395LJT+6/7xf9fZBNKeFQjeZQRXy7mjkbEtSm7fiLcfioe0nXRDfKLTKVvWTX6i7YRbEItqXXGzkerzWEhOw==
key runegate-p256:BGseA5RpdMNSZKXXlgZHaj9kfK192fXNQvTLefiGADFvdlv/iYE8G0Rg1d0T2+pVCBJpoLoZHx+85Z2PpwVNB2I=
document news
serial 9
expires 4102444800

[]
)doc";

}  // namespace runegate::testing
