#pragma once
// mkupdate's paths are UTF-8 text, on Windows too (where std::filesystem would otherwise read
// a std::string in the ANSI code page), and so are its arguments.

#include <filesystem>
#include <string>
#include <vector>

namespace runegate::mkupdate {

std::filesystem::path pathOf(const std::string& utf8);
std::string utf8Of(const std::filesystem::path& path, bool generic = false);

// The folder that holds path, "." for a bare name. On Windows both "/" and "\\" separate,
// as joinPath writes the latter; elsewhere a backslash belongs to a name.
std::string parentFolder(const std::string& path);

// The command line as UTF-8 text, the program first.
std::vector<std::string> utf8Args(int argc, char** argv);

}  // namespace runegate::mkupdate
