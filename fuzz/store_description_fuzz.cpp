// The store description decoder on arbitrary text: it must never crash, and whatever it
// accepts must be in the one canonical form and usable by the chunker.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/store/store_description.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runegate;
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto store = decodeStoreDescription(text);
    if (!store) return 0;
    if (encodeStoreDescription(*store) != text || !usableParams(store->params)) __builtin_trap();
    return 0;
}
