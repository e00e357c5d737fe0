// A launcher build that runs on without ever showing a window: a deadlock at start-up.

#include <windows.h>

int main() {
    Sleep(INFINITE);
    return 0;
}
