#pragma once
// Streams one JSON value through nlohmann's SAX parser into a small decoder, without building
// a document. The driver does what every decoder needs done the same way: numbers narrowed
// to the integers that fit in 64 signed bits, unwanted values skipped with a depth counter
// (no recursion), nesting limited, and exceptions and errors turned into values.
//
// A decoder offers:
//   Take value(const Value&);   a scalar, or the start of an object or array
//   Take key(std::string_view); a member name; Skip drops the member's value unseen
//   void end();                 the end of an object or array that the decoder entered
//   const std::string& error(); why it answered Fail

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <istream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json/json_value.h"
#include "core/platform/error.h"
#include "core/platform/reader.h"
#include "core/platform/reader_streambuf.h"

namespace runegate::json {

// The parser's message for a syntax error, without its internal tag.
std::string syntaxMessage(const char* what);

// Deeper nesting fails the document. The parser keeps a few bytes per open level, which a
// hostile body could otherwise run up to hundreds of megabytes; no real document comes near,
// and lenient decoders elsewhere draw the line at the same depth.
constexpr std::size_t kMaxDepth = 10000;

template <class Decoder>
class SaxDriver {
public:
    using Json = nlohmann::json;

    explicit SaxDriver(Decoder& decoder) : decoder_(decoder) {}

    const std::string& parseError() const { return parseError_; }

    // nlohmann's SAX interface.
    bool null() { return scalar(Value::of(Type::Null)); }
    bool boolean(bool) { return scalar(Value::of(Type::Boolean)); }
    bool number_integer(Json::number_integer_t v) { return scalar(Value::ofInteger(v)); }
    bool number_unsigned(Json::number_unsigned_t v) {
        if (v <= static_cast<Json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return scalar(Value::ofInteger(static_cast<std::int64_t>(v)));
        }
        char* end = std::to_chars(digits_, digits_ + sizeof digits_, v).ptr;
        return scalar(Value::ofNumber(std::string_view(digits_, end - digits_)));
    }
    // The parser reports fractions, exponents ("1e3" too) and integers beyond 64 bits here.
    bool number_float(Json::number_float_t, const std::string& literal) {
        return scalar(Value::ofNumber(literal));
    }
    bool string(std::string& text) { return scalar(Value::ofString(text)); }
    bool binary(Json::binary_t&) {  // only binary formats produce these, never JSON text
        parseError_ = "json: unexpected binary value";
        return false;
    }
    bool start_object(std::size_t) { return open(Type::Object); }
    bool start_array(std::size_t) { return open(Type::Array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(std::string& name) {
        if (skipDepth_ > 0) return true;
        Take take = decoder_.key(name);
        skipNext_ = take == Take::Skip;
        return take != Take::Fail;
    }
    bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
        parseError_ = syntaxMessage(e.what());
        return false;
    }

private:
    bool scalar(const Value& value) {
        if (skipDepth_ > 0 || std::exchange(skipNext_, false)) return true;
        return decoder_.value(value) != Take::Fail;
    }
    bool open(Type type) {
        if (++depth_ > kMaxDepth) {
            parseError_ = "json: exceeded max depth";
            return false;
        }
        if (skipDepth_ > 0) {
            ++skipDepth_;
            return true;
        }
        Take take = std::exchange(skipNext_, false) ? Take::Skip : decoder_.value(Value::of(type));
        if (take == Take::Skip) skipDepth_ = 1;
        return take != Take::Fail;
    }
    bool close() {
        --depth_;
        if (skipDepth_ > 0) {
            --skipDepth_;
            return true;
        }
        decoder_.end();
        return true;
    }

    Decoder& decoder_;
    std::size_t depth_ = 0;      // objects and arrays open
    std::size_t skipDepth_ = 0;  // > 0 while inside a dropped object or array
    bool skipNext_ = false;      // the next value belongs to a dropped member
    std::string parseError_;
    char digits_[24];            // the literal of an integer beyond 64 signed bits
};

// The outcome of a parse, most telling cause first: the decoder's own error, then the
// reader's (a time limit or a broken connection cuts a document short and explains the
// parser's complaint about it), then the parser's.
template <class Decoder>
Status parseOutcome(bool ok, const SaxDriver<Decoder>& driver, const Decoder& decoder,
                    const std::optional<Error>& readError) {
    if (ok) return {};
    if (!decoder.error().empty()) return fail(decoder.error());
    if (readError) return fail(*readError);
    return fail(driver.parseError());
}

// Decodes the first JSON value of body. The parser stops at the value's last byte, so
// whatever follows is never read: a body may carry anything after the document. strict:
// the value must be all there is, white space aside.
template <class Decoder>
Status parseStream(Reader& body, Decoder& decoder, bool strict = false) {
    ReaderStreambuf buffer(body);
    std::istream in(&buffer);
    SaxDriver<Decoder> driver(decoder);
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(in, &driver, nlohmann::json::input_format_t::json, strict);
    } catch (const std::exception& e) {  // allocation failure; the parser reports the rest through parse_error
        return fail(std::string("json: ") + e.what());
    }
    return parseOutcome(ok, driver, decoder, buffer.error());
}

// Decodes text as exactly one JSON value with white space around it allowed.
template <class Decoder>
Status parseText(std::string_view text, Decoder& decoder) {
    SaxDriver<Decoder> driver(decoder);
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &driver,
                                       nlohmann::json::input_format_t::json, /*strict=*/true);
    } catch (const std::exception& e) {
        return fail(std::string("json: ") + e.what());
    }
    return parseOutcome(ok, driver, decoder, std::nullopt);
}

}  // namespace runegate::json
