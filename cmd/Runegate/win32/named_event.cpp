#include "cmd/Runegate/win32/named_event.h"

#include <windows.h>

#include <utility>

#include "core/platform/utf16.h"

namespace runegate {

NamedEvent::NamedEvent(NamedEvent&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept {
    if (this != &other) {
        if (handle_) CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

NamedEvent::~NamedEvent() {
    if (handle_) CloseHandle(handle_);
}

Result<NamedEvent> NamedEvent::create(const std::string& name) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u16(name).c_str());
    if (event == nullptr) return fail("event " + name + ": " + windowsErrorText(GetLastError()));
    ResetEvent(event);  // one that existed already may have been set for someone else
    return NamedEvent(event);
}

bool NamedEvent::set(const std::string& name) {
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, u16(name).c_str());
    if (event == nullptr) return false;
    bool done = SetEvent(event) != 0;
    CloseHandle(event);
    return done;
}

}  // namespace runegate
