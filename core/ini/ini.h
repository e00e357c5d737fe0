#pragma once
// A forgiving INI reader: comments, section headers, blank and malformed lines are passed
// over, a UTF-8 byte order mark is dropped at the start of any line, keys are lower-cased.
// Sections do not enter the result: keys from all sections share one flat map.

#include <map>
#include <optional>
#include <string>

#include "core/platform/error.h"

namespace runegate {

using IniMap = std::map<std::string, std::string>;

struct IniResult {
    IniMap values;               // what was read, also when reading stopped early
    std::optional<Error> error;  // why reading stopped early, if it did
};

// Fails only when the file can't be opened; a line of 65,536 bytes or more, or a read error,
// ends reading with the lines before it kept and the reason in `error`.
Result<IniResult> ReadIni(const std::string& path);

}  // namespace runegate
