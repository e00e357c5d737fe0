#pragma once
// An event that processes find by name: one creates it and waits, another sets it. Portable
// types only, so that app/ uses it without reaching a Windows header.

#include <string>

#include "core/platform/error.h"

namespace runegate {

class NamedEvent {
public:
    NamedEvent() = default;
    NamedEvent(NamedEvent&& other) noexcept;
    NamedEvent& operator=(NamedEvent&& other) noexcept;
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // The event of that name, not set: made anew, or cleared when another handle keeps it.
    // It stays set once set, until the last handle to it is closed.
    static Result<NamedEvent> create(const std::string& name);
    // Sets the event of that name. False when no process holds one.
    static bool set(const std::string& name);

    void* handle() const { return handle_; }

private:
    explicit NamedEvent(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

}  // namespace runegate
