// The cache file's bytes, built in one pass and handed over in pieces.

#include <charconv>

#include "core/cache/cache_file.h"
#include "core/json/json_escape.h"

namespace runegate {

namespace {

// Appends to a string the caller owns and keeps no position in it, so the caller may empty it
// between entries.
class CacheWriter {
public:
    CacheWriter(std::string& out, bool indent) : out_(out), indent_(indent) {}

    // decodeWrittenCache accepts only the compact form with members in the order s, m, h, so a
    // change here must be matched there.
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

    // The longest 64-bit value, the minimum with its sign, takes 20 characters, so the buffer
    // always suffices.
    void integer(std::int64_t v) {
        char digits[24];
        out_.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    }

    std::string& out_;
    bool indent_;
};

}  // namespace

void encodeCache(const HashCache& value, bool indent, const CachePieceFn& take) {
    if (value.empty()) {
        take("{}");
        return;
    }
    constexpr std::size_t pieceBytes = 64 * 1024;
    std::string out;
    // The size is tested only after a whole entry, so a piece can pass pieceBytes; the slack
    // spares ordinary entries a reallocation.
    out.reserve(pieceBytes + 1024);
    CacheWriter writer(out, indent);
    out += '{';
    bool first = true;
    bool wanted = true;
    value.forEach([&](std::string_view path, const cacheEntry& entry) {
        // forEach cannot be stopped, so entries left after a refusal are visited but not encoded.
        if (!wanted) return;
        writer.entry(path, entry, first);
        first = false;
        if (out.size() < pieceBytes) return;
        // The piece views out, which is emptied next, so take must use it before returning.
        wanted = take(out);
        out.clear();
    });
    if (!wanted) return;
    writer.newline(0);
    out += '}';
    take(out);
}

std::string encodeCache(const HashCache& value, bool indent) {
    std::string out;
    encodeCache(value, indent, [&](std::string_view piece) {
        out += piece;
        return true;
    });
    return out;
}

}  // namespace runegate
