// The news decoder on arbitrary bytes: it must never crash, hang or run away with memory,
// and the outcome must not depend on how the body arrives (whole, or in small pieces).

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/documents/manifest.h"
#include "tests/support/string_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using runegate::testing::StringReader;
    std::string body(reinterpret_cast<const char*>(data), size);
    StringReader whole(body);
    StringReader pieces(body, 1 + size % 7);
    auto a = runegate::decodeNews(whole);
    auto b = runegate::decodeNews(pieces);
    if (a.has_value() != b.has_value()) __builtin_trap();
    if (a && *a != *b) __builtin_trap();
    if (!a && a.error().text() != b.error().text()) __builtin_trap();
    return 0;
}
