#pragma once
// What a document decoder sees of each JSON value while the parser streams the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/error.h"

namespace runegate::json {

enum class Type {
    Null,
    Boolean,
    Integer,  // a number without fraction or exponent that fits in 64 signed bits
    Number,   // any other number: never a valid integer field value
    String,
    Object,   // the start of an object
    Array,    // the start of an array
};

struct Value {
    static Value of(Type type) { return Value{type, 0, nullptr, {}}; }
    static Value ofInteger(std::int64_t integer) { return Value{Type::Integer, integer, nullptr, {}}; }
    static Value ofString(const std::string& text) { return Value{Type::String, 0, &text, {}}; }
    static Value ofNumber(std::string_view literal) { return Value{Type::Number, 0, nullptr, literal}; }

    Type type = Type::Null;
    std::int64_t integer = 0;           // for Integer
    const std::string* text = nullptr;  // for String; valid only during the call
    std::string_view literal;           // for Number: the number as written
};

// A decoder's answer to a value or a member name.
enum class Take {
    Enter,  // consumed; for an object or array, its contents come to the decoder too
    Skip,   // for a member name: its value is dropped; for an object or array: its contents are
    Fail,   // stop: the decoder has recorded why
};

// What a value is, for an error text: "string", "bool", "number 1.5" (the literal clipped)...
std::string describe(const Value& got);

// "json: cannot decode <what got is> into <want>", e.g. "... decode string into integer field s".
std::string typeError(const Value& got, std::string_view want);


}  // namespace runegate::json
