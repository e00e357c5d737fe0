#pragma once
// The process command line, the only place where "--updated" comes from.

#include <string>
#include <vector>

namespace runegate {

// The program name and its arguments, split the way Windows programs split them, in UTF-8.
std::vector<std::string> commandLineArgs();

// True when the first argument after the program name is exactly "--updated"; later
// arguments don't matter.
bool startedUpdated(const std::vector<std::string>& args);

}  // namespace runegate
