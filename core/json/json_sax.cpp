#include "core/json/json_sax.h"

namespace runegate::json {

std::string syntaxMessage(const char* what) {
    // nlohmann prefixes its messages with a tag such as "[json.exception.parse_error.101] ",
    // which means nothing to a user reading the status line.
    std::string_view text(what);
    if (text.starts_with('[')) {
        std::size_t end = text.find("] ");
        if (end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return "json: " + clipped(text, 200);
}

}  // namespace runegate::json
