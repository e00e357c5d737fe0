#pragma once
// Writing text as a JSON string literal.

#include <string>
#include <string_view>

namespace runegate::json {

// Appends text to out as a quoted JSON string. Besides what JSON requires (" \ and control
// bytes, with the short forms \b \f \n \r \t and \u00xx for the rest) it escapes < > & and
// U+2028/U+2029, so the text stays safe to embed in HTML or a script, and it writes every
// byte that is not part of valid UTF-8 as \ufffd, so the output is always valid UTF-8.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace runegate::json
