// runTool for the Windows build: CreateProcessW with the output caught in files.

#include <windows.h>

#include <stdexcept>

#include "child_process.h"
#include "core/platform/utf16.h"
#include "support/temp_dir.h"

namespace runegate::testing {

namespace {

// One argument as the C runtime's command-line parser reads it back: quoted, with the
// backslashes before a quote (and before the closing quote) doubled and the quote escaped.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows what they mean: a\b keeps its
        // one, while a\"b, with one before the quote, gets 2 * 1 + 1 = 3 and then the quote.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// Closes its handle at the end of the scope, on a throw too. CreateFileW reports failure with
// INVALID_HANDLE_VALUE rather than null, hence the two tests. A copy would close the same handle
// twice.
struct Handle {
    HANDLE h;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
    }
};

HANDLE inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
    // TRUE marks the handle inheritable; the child gets it only with this and the inherit flag of
    // CreateProcessW.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition, 0, nullptr);
}

}  // namespace

ToolRun runTool(const std::vector<std::string>& argv) {
    TempDir dir;
    ToolRun run;
    {
        Handle in{inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING)};
        Handle out{inheritable(u16(dir.file("out")), GENERIC_WRITE, CREATE_ALWAYS)};
        Handle err{inheritable(u16(dir.file("err")), GENERIC_WRITE, CREATE_ALWAYS)};
        std::wstring commandLine;
        // The program is quoted as well: without an application name, CreateProcessW takes it from
        // the first token.
        for (const auto& arg : argv) commandLine += (commandLine.empty() ? L"" : L" ") + quoted(u16(arg));
        STARTUPINFOW startup{sizeof startup};
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.h;
        startup.hStdOutput = out.h;
        startup.hStdError = err.h;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
            throw std::runtime_error("can't start " + argv.at(0) + ": " + windowsErrorText(GetLastError()));
        Handle thread{process.hThread}, child{process.hProcess};
        WaitForSingleObject(child.h, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(child.h, &code);
        run.exitCode = static_cast<int>(code);
    }
    // The handles of this process are closed by now, and the child has ended.
    run.out = readFile(dir.file("out"));
    run.err = readFile(dir.file("err"));
    return run;
}

}  // namespace runegate::testing
