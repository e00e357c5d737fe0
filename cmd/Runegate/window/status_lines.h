#pragma once
// The status line and the line beneath it, as they are drawn: a status too long for its line
// goes on beneath, cut at a blank, ahead of what the line beneath says of its own (its cause,
// what to do), so that nothing of a failure's reason or cure is lost to the cut.

#include <functional>
#include <string>
#include <string_view>

namespace runegate {

struct StatusLines {
    std::string first;   // on the status line, whole
    std::string second;  // beneath it; may be longer than its line
};

// fits(text): whether text fits on the status line. A first word too long for it is cut
// between characters.
StatusLines statusLines(std::string_view status, std::string_view detail,
                        const std::function<bool(std::string_view)>& fits);

}  // namespace runegate
