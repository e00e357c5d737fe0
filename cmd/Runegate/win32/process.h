#pragma once
// Command lines, both ways: this process's own, split into arguments, and another program's,
// quoted, to start it without waiting for it.

#include <string>
#include <vector>

#include "core/platform/error.h"

namespace runegate {

// The program name and its arguments, split the way Windows programs split them, in UTF-8.
std::vector<std::string> commandLineArgs();

// One argument quoted so that the usual Windows command-line parsing gives it back unchanged.
std::string quoteArgument(const std::string& arg);

// The command line that starts program with args, each quoted.
std::string commandLineFor(const std::string& program, const std::vector<std::string>& args);

// Starts program with args in workDir and lets it run on its own. The error's text is the
// system's description of why it couldn't start.
Status startProcess(const std::string& program, const std::vector<std::string>& args, const std::string& workDir);

}  // namespace runegate
