#pragma once
// Records whose members are all text or integers (a file entry, the updater, the settings, a
// news item, a cache entry), described by a table of member names and fields. A member name
// is looked up once, when the parser reports it, and turns into a slot: the very field that
// the member's value goes to.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json_name.h"
#include "core/json/json_value.h"

namespace runegate::json {

template <class Record>
struct Member {
    std::string_view name;
    std::string Record::*text = nullptr;
    std::int64_t Record::*integer = nullptr;
};

template <class Record>
constexpr Member<Record> textMember(std::string_view name, std::string Record::*field) {
    return {name, field, nullptr};
}

template <class Record>
constexpr Member<Record> integerMember(std::string_view name, std::int64_t Record::*field) {
    return {name, nullptr, field};
}

struct Slot {
    std::string_view name;
    std::string* text = nullptr;
    std::int64_t* integer = nullptr;
};

// The entry of table (anything with a name) that key names, or nullptr. No two names of one
// table fold alike, so the first match is the only one.
template <class Entry, std::size_t N>
const Entry* findMember(const Entry (&table)[N], std::string_view key) {
    for (const Entry& entry : table) {
        if (sameMemberName(key, entry.name)) return &entry;
    }
    return nullptr;
}

template <class Record, std::size_t N>
std::optional<Slot> findSlot(const Member<Record> (&table)[N], Record& record, std::string_view key) {
    const Member<Record>* member = findMember(table, key);
    if (member == nullptr) return std::nullopt;
    if (member->text != nullptr) return Slot{member->name, &(record.*(member->text)), nullptr};
    return Slot{member->name, nullptr, &(record.*(member->integer))};
}

// Stores value in the slot's field; null leaves the field as it is. False when the value is
// of the wrong type for the field (the field is then unchanged).
inline bool put(const Slot& slot, const Value& value) {
    if (value.type == Type::Null) return true;
    if (slot.text != nullptr && value.type == Type::String) {
        *slot.text = *value.text;  // a copy reuses the field's storage; the parser keeps its own
        return true;
    }
    if (slot.integer != nullptr && value.type == Type::Integer) {
        *slot.integer = value.integer;
        return true;
    }
    return false;
}

inline std::string slotError(const Slot& slot, const Value& value) {
    return typeError(value, (slot.text != nullptr ? "text field " : "integer field ") + std::string(slot.name));
}

}  // namespace runegate::json
