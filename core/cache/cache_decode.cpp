// Decoding the hash cache file's bytes. The file is advisory, so the decoding is lenient
// about shapes (what fits is kept) but strict about syntax (a damaged file is not used).

#include "core/cache/cache_file.h"
#include "core/cache/cache_written_form.h"
#include "core/json/json_record.h"
#include "core/json/json_sax.h"

namespace runegate {

namespace {

using json::Take;
using json::Type;
using json::Value;

// An entry's members as the parser reports them.
struct EntryFields {
    std::int64_t Size = 0;
    std::int64_t Mtime = 0;
    std::string Hash;
};

constexpr json::Member<EntryFields> kEntryMembers[] = {
    json::integerMember("s", &EntryFields::Size),
    json::integerMember("m", &EntryFields::Mtime),
    json::textMember("h", &EntryFields::Hash),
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
                entry_ = EntryFields{};
                where_ = Where::Entry;
                return Take::Enter;
            }
            // Anything else stands for an entry with every field empty.
            store(EntryFields{});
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

    void store(const EntryFields& fields) { entries_.set(path_, cacheEntry{fields.Size, fields.Mtime, HashText(fields.Hash)}); }

    void noteMismatch(std::string text) {
        if (mismatch_.empty()) mismatch_ = std::move(text);
    }

    Where where_ = Where::Top;
    HashCache entries_;
    bool isNull_ = false;
    std::string path_;
    EntryFields entry_;
    json::Slot slot_;
    std::string error_;     // stops the decoding
    std::string mismatch_;  // the first value of the wrong type; decoding went on
};

}  // namespace

namespace {

// Adds decoded to dest: a later entry replaces an earlier one of the same path.
void merge(HashCache&& decoded, HashCache& dest) {
    if (dest.empty()) {
        dest = std::move(decoded);
        return;
    }
    decoded.forEach([&](std::string_view path, const cacheEntry& entry) { dest.set(path, entry); });
}

}  // namespace

Status decodeCacheGeneral(std::string_view text, HashCache& dest) {
    CacheDecoder decoder;
    // Decoded aside and only then committed, so that a syntax error found late in the file
    // leaves dest as it was.
    if (Status status = json::parseText(text, decoder); !status) return status;
    if (decoder.isNull()) {
        dest.clear();
        return {};
    }
    merge(std::move(decoder.entries()), dest);
    dest.setMatchesFile(false);
    if (!decoder.mismatch().empty()) return fail(decoder.mismatch());
    return {};
}

Status decodeCache(std::string_view text, HashCache& dest) {
    std::optional<HashCache> written = decodeWrittenCache(text);
    if (!written) return decodeCacheGeneral(text, dest);
    const bool wholeFile = dest.empty();
    merge(std::move(*written), dest);
    dest.setMatchesFile(wholeFile);
    return {};
}

}  // namespace runegate
