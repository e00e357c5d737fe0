// The INI reader on in-memory streams. Three header bytes: how many bytes each read hands
// out; flags (a leading byte order mark; a run of bytes that brings a line near the
// 65,536-byte limit, which random inputs would rarely reach, and its length); where that
// run goes. Checks: the line scanner agrees with a plain split of
// the whole text, the result does not depend on how the reads are cut, and every entry is
// a trimmed, lower-cased key with a trimmed value.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/ini/ini_parse.h"
#include "core/ini/line_scanner.h"
#include "core/ini/unicode_text.h"

namespace {

using runegate::LineScanner;

void check(bool condition) {
    if (!condition) std::abort();
}

class PieceReader : public runegate::Reader {
public:
    PieceReader(std::string_view data, std::size_t piece) : data_(data), piece_(piece) {}
    runegate::Result<std::size_t> read(std::span<char> buffer) override {
        std::size_t n = std::min({buffer.size(), piece_, data_.size()});
        std::memcpy(buffer.data(), data_.data(), n);
        data_.remove_prefix(n);
        return n;
    }

private:
    std::string_view data_;
    std::size_t piece_;
};

struct Lines {
    std::vector<std::string> lines;
    bool tooLong = false;
};

Lines splitWhole(std::string_view text) {
    Lines out;
    while (!text.empty()) {
        std::size_t lineFeed = text.find('\n');
        std::string_view line = text.substr(0, lineFeed);
        if (line.size() >= LineScanner::kLineLimit) {
            out.tooLong = true;
            break;
        }
        if (lineFeed == std::string_view::npos) {
            out.lines.emplace_back(line);
            break;
        }
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.lines.emplace_back(line);
        text.remove_prefix(lineFeed + 1);
    }
    return out;
}

Lines scan(std::string_view text, std::size_t piece) {
    PieceReader in(text, piece);
    LineScanner scanner(in);
    Lines out;
    for (;;) {
        auto line = scanner.next();
        if (!line) {
            out.tooLong = true;
            return out;
        }
        if (!*line) return out;
        out.lines.emplace_back(**line);
    }
}

std::string makeText(std::uint8_t flags, std::uint8_t where, std::string_view body) {
    std::string text(body);
    if (flags & 0x80) {
        std::size_t length = LineScanner::kLineLimit - 8 + ((flags >> 1) & 0x0F);
        text.insert(where % (text.size() + 1), length, 'v');
    }
    if (flags & 0x01) text.insert(0, "\xEF\xBB\xBF");
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    std::size_t piece = data[0] >= 0xF0 ? SIZE_MAX : 1 + data[0] % 61;
    std::string text = makeText(data[1], data[2], std::string_view(reinterpret_cast<const char*>(data) + 3, size - 3));

    Lines split = splitWhole(text);
    Lines scanned = scan(text, piece);
    check(scanned.lines == split.lines && scanned.tooLong == split.tooLong);

    PieceReader whole(text, SIZE_MAX), pieces(text, piece);
    runegate::IniResult a = runegate::parseIni(whole);
    runegate::IniResult b = runegate::parseIni(pieces);
    check(a.values == b.values && a.error.has_value() == b.error.has_value());
    check(a.error.has_value() == split.tooLong);

    for (const auto& [key, value] : a.values) {
        check(!key.empty() && key.find('=') == std::string::npos && key.find('\n') == std::string::npos);
        check(key[0] != ';' && key[0] != '#' && key[0] != '[');
        check(runegate::toLowerSimple(key) == key && runegate::trimSpace(key) == key);
        check(runegate::trimSpace(value) == value && value.find('\n') == std::string::npos);
    }
    return 0;
}
