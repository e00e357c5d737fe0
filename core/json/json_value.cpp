#include "core/json/json_value.h"

namespace runegate::json {

std::string describe(const Value& v) {
    switch (v.type) {
    case Type::Null: return "null";
    case Type::Boolean: return "bool";
    case Type::Integer: return "number";
    case Type::Number: return "number " + clipped(v.literal, 40);
    case Type::String: return "string";
    case Type::Object: return "object";
    case Type::Array: return "array";
    }
    return "value";
}

std::string typeError(const Value& got, std::string_view want) {
    return "json: cannot decode " + describe(got) + " into " + std::string(want);
}

}  // namespace runegate::json
