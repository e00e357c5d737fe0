/*
 * Splits the process's command line into UTF-8 strings and recognises the mark of a start after a
 * self-update.
 */
#include "cmd/Runegate/main/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "core/platform/utf16.h"

namespace runegate {

std::vector<std::string> commandLineArgs() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) return {};
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(u8(argv[i]));
    // The array and its strings are one block, so this single call frees both, after the copies
    // are made.
    LocalFree(argv);
    return args;
}

bool startedUpdated(const std::vector<std::string>& args) {
    return args.size() >= 2 && args[1] == "--updated";
}

}  // namespace runegate
