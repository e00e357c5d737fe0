/*
 * Decodes a cache text for as long as it keeps to the compact layout and gives nullopt at the
 * first departure. decodeWrittenCache walks the text once with a single Scanner, which the helpers
 * move past a string or an entry's value. Entries read before a departure are dropped with the
 * local cache.
 */
#include "core/cache/cache_written_form.h"

#include <algorithm>

#include "core/json/json_escape.h"
#include "core/json/json_scan.h"

namespace runegate {

namespace {

// A string exactly as the writer writes its text.
bool writtenString(json::Scanner& in, std::string& out) {
    const std::size_t from = in.at();
    bool plain = false;
    if (!in.string(out, plain)) return false;
    if (plain) return true;
    std::string again;
    json::appendJsonString(again, out);
    return again == in.bytes().substr(from, in.at() - from);
}

// One entry's value: {"s":<size>,"m":<time>,"h":"<hash>"}.
bool writtenEntry(json::Scanner& in, std::string& hash, cacheEntry& entry) {
    if (!in.literal(R"({"s":)") || !in.integer(entry.Size) || !in.literal(R"(,"m":)") || !in.integer(entry.Mtime) ||
        !in.literal(R"(,"h":)") || !writtenString(in, hash) || !in.literal("}"))
        return false;
    entry.Hash = HashText(hash);
    return true;
}

}  // namespace

std::optional<HashCache> decodeWrittenCache(std::string_view text) {
    json::Scanner in(text);
    HashCache cache;
    // Every entry ends in "}" and its path is shorter than the text: enough room at once.
    cache.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '}')), text.size());
    if (!in.literal("{")) return std::nullopt;
    if (!in.literal("}")) {
        std::string path, previous, hash;
        cacheEntry entry;
        do {
            // Keys must rise strictly, which refuses duplicates too. The first key is not
            // compared: previous is still empty then, and an empty first key would fail.
            if (!writtenString(in, path) || (!cache.empty() && path <= previous)) return std::nullopt;
            if (!in.literal(":") || !writtenEntry(in, hash, entry)) return std::nullopt;
            cache.set(path, entry);
            previous.swap(path);
        } while (in.literal(","));
        if (!in.literal("}")) return std::nullopt;
    }
    if (!in.atEnd()) return std::nullopt;
    return cache;
}

}  // namespace runegate
