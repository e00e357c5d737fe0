#pragma once
// Which files of a list another entry of the list could name too: on Windows names that
// differ only in letter case are one file (sameFileName), and two downloads of one file
// would share its temporary file.

#include <string>
#include <vector>

namespace runegate {

// For each name, whether no other name of the list is the same file's. Linear in the list
// but for names that look alike, which are compared in pairs.
std::vector<bool> namesAlone(const std::vector<std::string>& names);

}  // namespace runegate
