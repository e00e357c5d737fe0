#pragma once
// The bound on requests in flight in a run's download phase: every request for a game file, a
// chunk or an index holds a slot until its body is read, whichever file and worker it is for,
// so that chunks of one file fetched at once and files fetched at once share one limit.

#include <condition_variable>
#include <mutex>
#include <utility>

#include "core/platform/context.h"
#include "core/platform/error.h"

namespace runegate {

class RequestSlots {
public:
    // A slot taken; given back when destroyed.
    class Held {
    public:
        Held() = default;
        explicit Held(RequestSlots* owner) : owner_(owner) {}
        Held(Held&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
        Held& operator=(Held&& other) noexcept;
        ~Held();

    private:
        RequestSlots* owner_ = nullptr;
    };

    explicit RequestSlots(unsigned limit) { setLimit(limit); }

    // How many slots there are (at least one); set only while none is held.
    void setLimit(unsigned limit);
    // Waits for a free slot; fails once ctx is done.
    Result<Held> take(const Context& ctx);

private:
    void giveBack();

    std::mutex mu_;
    std::condition_variable freed_;
    unsigned free_ = 0;
};

}  // namespace runegate
