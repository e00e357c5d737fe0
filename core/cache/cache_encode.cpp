// The cache file's bytes: one string built in one pass, written by the caller in one write.

#include <charconv>

#include "core/cache/cache_file.h"
#include "core/json/json_escape.h"

namespace runegate {

namespace {

class CacheWriter {
public:
    CacheWriter(std::string& out, bool indent) : out_(out), indent_(indent) {}

    void entry(std::string_view path, const cacheEntry& e, bool first) {
        if (!first) out_ += ',';
        newline(1);
        json::appendJsonString(out_, path);
        colon();
        out_ += '{';
        newline(2);
        name("s");
        integer(e.Size);
        out_ += ',';
        newline(2);
        name("m");
        integer(e.Mtime);
        out_ += ',';
        newline(2);
        name("h");
        json::appendJsonString(out_, e.Hash.text());
        newline(1);
        out_ += '}';
    }

    void newline(int depth) {
        if (!indent_) return;
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

private:
    void colon() { out_ += indent_ ? ": " : ":"; }

    void name(const char* n) {
        out_ += '"';
        out_ += n;
        out_ += '"';
        colon();
    }

    void integer(std::int64_t v) {
        char digits[24];
        out_.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    }

    std::string& out_;
    bool indent_;
};

}  // namespace

std::string encodeCache(const HashCache& value, bool indent) {
    if (value.empty()) return "{}";
    // Room for every entry with its path unescaped, its numbers at their longest and a 64-digit
    // hash: a string grown by doubling held up to twice a big folder's cache at its last step,
    // and both copies for a moment, at the end of a fresh install (2.7 MB for 20,000 files).
    const std::size_t perEntry = indent ? 160 : 128;
    std::size_t room = 2;
    value.forEach([&](std::string_view path, const cacheEntry&) { room += path.size() + perEntry; });
    std::string out;
    out.reserve(room);
    CacheWriter writer(out, indent);
    out += '{';
    bool first = true;
    value.forEach([&](std::string_view path, const cacheEntry& entry) {
        writer.entry(path, entry, first);
        first = false;
    });
    writer.newline(0);
    out += '}';
    return out;
}

}  // namespace runegate
