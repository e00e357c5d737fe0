// The cache file's decoding on arbitrary bytes (ReadJSON is a file read plus this). Besides
// not crashing: whatever was decoded must survive writing and reading back unchanged, in
// both the compact and the indented form.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/cache/cache_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using runegate::HashCache;
    HashCache decoded;
    (void)runegate::decodeCache(std::string_view(reinterpret_cast<const char*>(data), size), decoded);
    for (bool indent : {false, true}) {
        HashCache again;
        if (!runegate::decodeCache(runegate::encodeCache(decoded, indent), again)) __builtin_trap();
        if (again != decoded) __builtin_trap();
    }
    return 0;
}
