#include "core/ini/ini.h"

#include "core/ini/ini_parse.h"
#include "core/ini/line_scanner.h"
#include "core/ini/unicode_text.h"
#include "core/platform/fs.h"

namespace runegate {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Hand-edited files are forgiven: whatever isn't "key = value" is passed over silently.
void addLine(std::string_view line, IniMap& values) {
    // Editors that concatenate files can leave a byte order mark on any line, not only the
    // first. It is dropped before trimming, so one after leading blanks stays.
    if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    line = trimSpace(line);
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') return;

    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) return;
    // The value is kept exactly: quotes, ";" and later "=" belong to it.
    values.insert_or_assign(toLowerSimple(trimSpace(line.substr(0, equals))),
                            std::string(trimSpace(line.substr(equals + 1))));
}

}  // namespace

IniResult parseIni(Reader& in) {
    IniResult result;
    LineScanner lines(in);
    for (;;) {
        auto line = lines.next();
        if (!line) {
            result.error = line.error();
            return result;
        }
        if (!*line) return result;
        addLine(**line, result.values);
    }
}

Result<IniResult> ReadIni(const std::string& path) {
    auto file = File::openRead(path);
    if (!file) return fail(file.error());
    return parseIni(*file);
}

}  // namespace runegate
