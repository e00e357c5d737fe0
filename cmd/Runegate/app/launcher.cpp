#include "cmd/Runegate/app/launcher.h"

namespace runegate {

std::string exePath;
std::string exeDir = ".";
std::string updateURL;

}  // namespace runegate
