#pragma once
// Where the launcher lies and where it updates from; set once by start-up before any task
// that reads them starts, and never changed afterwards, so read without a lock.

#include <string>

namespace runegate {

extern std::string exePath;    // the running executable; empty when the system can't tell
extern std::string exeDir;     // its folder, the game folder; "." when exePath has none
extern std::string updateURL;  // "updateurl" of the INI, trimmed; empty: not configured

}  // namespace runegate
