#include "cmd/Runegate/win32/process.h"

#include <windows.h>
#include <shellapi.h>

#include "cmd/Runegate/win32/child_process.h"
#include "core/platform/utf16.h"

namespace runegate {

std::vector<std::string> commandLineArgs() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) return {};
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(u8(argv[i]));
    LocalFree(argv);
    return args;
}

std::string quoteArgument(const std::string& arg) {
    // An empty argument gets quotes too; without them it would vanish from the line.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    // Backslashes are literal except before a quote, where they must be doubled.
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // The held-back backslashes are written once the next character is known: two before a
        // quote become five, the fifth escaping the quote, and two before a letter stay two.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string commandLineFor(const std::string& program, const std::vector<std::string>& args) {
    std::string line = quoteArgument(program);
    for (const auto& arg : args) {
        line += ' ';
        line += quoteArgument(arg);
    }
    return line;
}

Status startProcess(const std::string& program, const std::vector<std::string>& args, const std::string& workDir) {
    // Not waited for: the child's handle closes as it goes out of scope.
    auto child = ChildProcess::start(program, args, workDir);
    if (!child) return fail(child.error());
    return {};
}

}  // namespace runegate
