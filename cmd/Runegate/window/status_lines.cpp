#include "cmd/Runegate/window/status_lines.h"

namespace runegate {

namespace {

bool startsCharacter(std::string_view text, std::size_t at) {
    return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// Where the status line ends: at the last blank before which the text fits, else after the
// last whole character that fits. Widths only grow along the text, so the search stops at
// the first cut that no longer fits.
std::size_t cutFor(std::string_view status, const std::function<bool(std::string_view)>& fits) {
    std::size_t cut = 0;
    for (std::size_t at = status.find(' '); at != std::string_view::npos; at = status.find(' ', at + 1)) {
        if (!fits(status.substr(0, at))) break;
        cut = at;
    }
    if (cut > 0) return cut;
    for (std::size_t at = 1; at < status.size(); ++at) {
        if (!startsCharacter(status, at)) continue;
        if (!fits(status.substr(0, at))) break;
        cut = at;
    }
    return cut;
}

}  // namespace

StatusLines statusLines(std::string_view status, std::string_view detail,
                        const std::function<bool(std::string_view)>& fits) {
    if (fits(status)) return {std::string(status), std::string(detail)};
    const std::size_t cut = cutFor(status, fits);
    std::string_view rest = status.substr(cut);
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    std::string second(rest);
    if (!detail.empty()) second += (second.empty() ? "" : " ") + std::string(detail);
    return {std::string(status.substr(0, cut)), second};
}

}  // namespace runegate
