#pragma once
// Where the launcher lies and where it updates from; set once by start-up before any task
// that reads them starts, and never changed afterwards, so read without a lock.

#include <string>

namespace runegate {

extern std::string exePath;    // the running executable; empty when the system can't tell
extern std::string exeDir;     // its folder, the game folder; "." when exePath has none
extern std::string updateURL;  // "updateurl" of the INI, trimmed; empty: not configured
extern std::string publicKeys; // "publickey" of the INI: the operator's keys, comma-separated

// The running executable's full path as the system reports it, or empty.
std::string executablePath();

// path without its last element; "." when there is no folder part.
std::string folderOf(const std::string& path);

}  // namespace runegate
