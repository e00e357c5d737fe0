// A launcher build that runs on without ever showing a window: a deadlock at start-up. A test
// that needs it to end on cue makes the event named below and sets it; nothing else does.

#include <windows.h>

int main() {
    HANDLE cue = OpenEventW(SYNCHRONIZE, FALSE, L"RunegateBrokenHangsEnd");
    if (cue == nullptr) Sleep(INFINITE);
    WaitForSingleObject(cue, INFINITE);
    return 4;
}
