/*
 * Turns a store description into its one line of text and back. Decoding consumes a single view
 * from the front: takeSpace and takeNumber check what stands there and cut off what they matched,
 * so the order of the calls in decodeStoreDescription is the order the text must have. A failed
 * step can leave the view partly consumed, and decoding then gives up.
 */
#include "core/store/store_description.h"

#include <charconv>

namespace runegate {

namespace {

constexpr std::string_view chunkerName = "gear1";
constexpr std::size_t longestNumber = 15;

// Takes "<key>=<decimal>" from the front of text, the decimal without leading zeros.
bool takeNumber(std::string_view& text, std::string_view key, std::int64_t& out) {
    if (!text.starts_with(key) || text.substr(key.size(), 1) != "=") return false;
    text.remove_prefix(key.size() + 1);
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // With at most 15 digits the largest value is 999999999999999, which fits std::int64_t, so the
    // result of from_chars needs no check. "0" passes, "016" does not.
    if (digits == 0 || digits > longestNumber || (digits > 1 && text[0] == '0')) return false;
    std::from_chars(text.data(), text.data() + digits, out);
    text.remove_prefix(digits);
    return true;
}

bool takeSpace(std::string_view& text) {
    if (!text.starts_with(' ')) return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::string encodeStoreDescription(const StoreDescription& s) {
    return std::string(chunkerName) + " min=" + std::to_string(s.params.min) + " avg=" + std::to_string(s.params.avg) +
           " max=" + std::to_string(s.params.max) + " threshold=" + std::to_string(s.threshold);
}

Result<StoreDescription> decodeStoreDescription(std::string_view text) {
    const auto unusable = [] { return fail("unusable store description"); };
    // A longer name is refused one step later: "gear10 min=1" leaves "0 min=1", where takeSpace
    // finds no space.
    if (!text.starts_with(chunkerName)) return unusable();
    text.remove_prefix(chunkerName.size());
    std::int64_t min = 0, avg = 0, max = 0, threshold = 0;
    if (!takeSpace(text) || !takeNumber(text, "min", min) || !takeSpace(text) || !takeNumber(text, "avg", avg) ||
        !takeSpace(text) || !takeNumber(text, "max", max) || !takeSpace(text) ||
        !takeNumber(text, "threshold", threshold) || !text.empty())
        return unusable();
    StoreDescription store;
    store.params = ChunkParams{static_cast<std::size_t>(min), static_cast<std::size_t>(avg), static_cast<std::size_t>(max)};
    store.threshold = threshold;
    if (!usableParams(store.params) || store.params.min < leastChunkMin || store.params.max > mostChunkMax ||
        threshold < min)
        return unusable();
    return store;
}

}  // namespace runegate
