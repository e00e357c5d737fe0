// Stands in for the game or for a new launcher in the launcher tests. It writes down how it
// was started (process id, command line, working folder) in probe.txt beside itself, then
// sets the named event the waiting test listens for, gives the sign of life that a launcher
// which started it waits for (as a working launcher does), and exits.

#include <windows.h>

#include <string>

#include "cmd/Runegate/app/sign_of_life.h"
#include "cmd/Runegate/win32/named_event.h"
#include "cmd/Runegate/win32/windows_path.h"

namespace {

std::string utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int main() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring record = std::wstring(self, n);
    record = record.substr(0, record.find_last_of(L'\\') + 1) + L"probe.txt";

    wchar_t cwd[MAX_PATH];
    DWORD cwdLength = GetCurrentDirectoryW(MAX_PATH, cwd);
    std::string text = std::to_string(GetCurrentProcessId()) + "\n" + utf8(GetCommandLineW()) + "\n" +
                       utf8(std::wstring(cwd, cwdLength)) + "\n";

    HANDLE file = CreateFileW(record.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);

    HANDLE started = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"RunegateLauncherProbeStarted");
    if (started != nullptr) {
        SetEvent(started);
        CloseHandle(started);
    }
    runegate::NamedEvent::set(runegate::signOfLifeName(runegate::executablePath()));
    return 0;
}
