// The readers made for the manifest's and the cache file's usual shapes against the general
// JSON decoder, on the same bytes: the same success or failure, the same error text and the
// same decoded value. And a cache file that the written-form reader takes must be exactly
// the bytes the writer makes of what it read, since a run that changes nothing then leaves
// the file unwritten.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/cache/cache_file.h"
#include "core/cache/cache_written_form.h"
#include "core/documents/manifest.h"
#include "tests/support/string_reader.h"

namespace {

void compareManifest(const std::string& body) {
    using runegate::testing::StringReader;
    StringReader forFixed(body, 1 + body.size() % 5);
    StringReader forGeneral(body);
    auto a = runegate::decodeManifest(forFixed);
    auto b = runegate::decodeManifestGeneral(forGeneral);
    if (a.has_value() != b.has_value()) __builtin_trap();
    if (a && *a != *b) __builtin_trap();
    if (!a && a.error().text() != b.error().text()) __builtin_trap();
}

void compareCache(const std::string& text) {
    using runegate::HashCache;
    for (bool startEmpty : {true, false}) {
        HashCache a, b;
        if (!startEmpty) a = b = HashCache{{"m", {1, 2, "x"}}};
        auto sa = runegate::decodeCache(text, a);
        auto sb = runegate::decodeCacheGeneral(text, b);
        if (sa.has_value() != sb.has_value()) __builtin_trap();
        if (!sa && sa.error().text() != sb.error().text()) __builtin_trap();
        if (a != b) __builtin_trap();
    }
    if (auto written = runegate::decodeWrittenCache(text)) {
        if (runegate::encodeCache(*written, false) != text) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    compareManifest(text);
    compareCache(text);
    return 0;
}
