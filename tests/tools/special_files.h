#pragma once
// What a hostile or careless hand can put at a game file's path instead of a regular file:
// anything read from it never ends, so a run must replace it without reading it.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace runegate {

// Plants such a thing at path; false when this system can't.
using Plant = std::function<bool(const std::string& path)>;

inline const std::vector<std::pair<std::string, Plant>> specialFiles = {
    {"a FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }},
    {"a link to /dev/zero",
     [](const std::string& path) {
         std::error_code ec;
         std::filesystem::create_symlink("/dev/zero", testing::fsPath(path), ec);
         return !ec;
     }},
};

}  // namespace runegate
