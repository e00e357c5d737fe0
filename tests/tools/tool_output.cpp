/*
 * Splits a tool's output into lines without their endings; a final newline adds no empty line, so
 * lastLine still returns the text before it.
 */
#include <sstream>

#include "child_process.h"

namespace runegate::testing {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.ends_with('\r')) line.pop_back();  // a Windows program's text output
        out.push_back(line);
    }
    return out;
}

std::string lastLine(const std::string& text) {
    auto all = lines(text);
    return all.empty() ? "" : all.back();
}

}  // namespace runegate::testing
