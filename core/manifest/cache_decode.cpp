// Decoding the hash cache file's bytes. The file is advisory, so the decoding is lenient
// about shapes (what fits is kept) but strict about syntax (a damaged file is not used).

#include "core/manifest/cache_file.h"
#include "core/manifest/json_record.h"
#include "core/manifest/json_sax.h"

namespace runegate {

namespace {

using json::Take;
using json::Type;
using json::Value;

constexpr json::Member<cacheEntry> kEntryMembers[] = {
    json::integerMember("s", &cacheEntry::Size),
    json::integerMember("m", &cacheEntry::Mtime),
    json::textMember("h", &cacheEntry::Hash),
};

class CacheDecoder {
public:
    const std::string& error() const { return error_; }
    const std::string& mismatch() const { return mismatch_; }
    bool isNull() const { return isNull_; }
    HashCache& entries() { return entries_; }

    Take key(std::string_view name) {
        if (where_ == Where::Map) {
            path_ = name;
            return Take::Enter;
        }
        std::optional<json::Slot> slot = json::findSlot(kEntryMembers, entry_, name);
        if (!slot) return Take::Skip;
        slot_ = *slot;
        return Take::Enter;
    }

    Take value(const Value& v) {
        switch (where_) {
        case Where::Top:
            if (v.type == Type::Null) {
                isNull_ = true;
                return Take::Enter;
            }
            if (v.type != Type::Object) {
                error_ = json::typeError(v, "cache object");
                return Take::Fail;
            }
            where_ = Where::Map;
            return Take::Enter;
        case Where::Map:
            if (v.type == Type::Object) {
                entry_ = cacheEntry{};
                where_ = Where::Entry;
                return Take::Enter;
            }
            // Anything else stands for an entry with every field empty.
            store(cacheEntry{});
            if (v.type != Type::Null) noteMismatch(json::typeError(v, "cache entry"));
            return Take::Skip;
        case Where::Entry:
            if (json::put(slot_, v)) return Take::Enter;
            noteMismatch(json::slotError(slot_, v));
            return Take::Skip;
        }
        return Take::Fail;
    }

    void end() {
        if (where_ == Where::Entry) {
            store(entry_);
            where_ = Where::Map;
        } else {
            where_ = Where::Top;
        }
    }

private:
    enum class Where { Top, Map, Entry };

    void store(const cacheEntry& entry) {
        // Written files hold their keys in ascending order, so the end is the right hint.
        entries_.insert_or_assign(entries_.end(), path_, entry);
    }

    void noteMismatch(std::string text) {
        if (mismatch_.empty()) mismatch_ = std::move(text);
    }

    Where where_ = Where::Top;
    HashCache entries_;
    bool isNull_ = false;
    std::string path_;
    cacheEntry entry_;
    json::Slot slot_;
    std::string error_;     // stops the decoding
    std::string mismatch_;  // the first value of the wrong type; decoding went on
};

}  // namespace

namespace {

template <class Parse>
Status decodeWith(Parse parse, HashCache& dest) {
    CacheDecoder decoder;
    // Decoded aside and only then committed, so that a syntax error found late in the file
    // leaves dest as it was.
    if (Status status = parse(decoder); !status) return status;
    if (decoder.isNull()) {
        dest.clear();
        return {};
    }
    if (dest.empty()) {
        dest = std::move(decoder.entries());
    } else {
        for (auto& [path, entry] : decoder.entries()) dest.insert_or_assign(path, std::move(entry));
    }
    if (!decoder.mismatch().empty()) return fail(decoder.mismatch());
    return {};
}

}  // namespace

Status decodeCache(std::string_view text, HashCache& dest) {
    return decodeWith([&](CacheDecoder& decoder) { return json::parseText(text, decoder); }, dest);
}

Status decodeCache(Reader& source, HashCache& dest) {
    return decodeWith([&](CacheDecoder& decoder) { return json::parseStream(source, decoder, /*strict=*/true); }, dest);
}

}  // namespace runegate
