#include "cmd/Runegate/app/ui_state.h"

#include <mutex>
#include <optional>

#include "cmd/Runegate/app/launcher.h"

namespace runegate {

namespace {

// The queue between the threads that post and the window thread. Its lock is held only to
// add a change or to take them all, never while a change runs or the window paints.
std::mutex queueMu;
std::vector<UiChange> queued;

std::mutex refreshMu;
// Empty until the first request: that one always passes.
std::optional<std::chrono::steady_clock::time_point> lastRefresh;

}  // namespace

void postChange(UiChange change, bool force) {
    {
        std::lock_guard lock(queueMu);
        queued.push_back(std::move(change));
    }
    refresh(force);
}

void applyPostedChanges(UiState& state) {
    std::vector<UiChange> changes;
    {
        std::lock_guard lock(queueMu);
        changes.swap(queued);
    }
    for (const UiChange& change : changes) change(state);
}

void refresh(bool force) {
    std::lock_guard lock(refreshMu);
    auto now = launcher.clock();
    if (!force && lastRefresh && now - *lastRefresh < std::chrono::milliseconds(33)) return;
    lastRefresh = now;
    if (launcher.window.repaint) launcher.window.repaint();
}

void setStatus(const std::string& text, bool isError, const std::string& detail) {
    postChange(
        [text, isError, detail](UiState& s) {
            s.status = text;
            s.statusIsError = isError;
            s.statusDetail = detail;
        },
        true);
}

void allowPlay() {
    postChange([](UiState& s) { s.canPlay = true; }, true);
}

double frac(std::int64_t done, std::int64_t total) {
    if (total <= 0) return 0;
    double f = static_cast<double>(done) / static_cast<double>(total);
    return f > 1 ? 1 : f;
}

}  // namespace runegate
