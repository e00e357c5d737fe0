#include "cmd/Runegate/app/ui_state.h"

#include <optional>

#include "cmd/Runegate/app/launcher.h"

namespace runegate {

UiState uiState;

namespace {

std::mutex refreshMu;
// Empty until the first request: that one always passes.
std::optional<std::chrono::steady_clock::time_point> lastRefresh;

}  // namespace

void refresh(bool force) {
    std::lock_guard lock(refreshMu);
    auto now = launcher.clock();
    if (!force && lastRefresh && now - *lastRefresh < std::chrono::milliseconds(33)) return;
    lastRefresh = now;
    if (launcher.window != nullptr) launcher.postMessage(launcher.window, WM_APP, 0, 0);
}

void setStatus(const std::string& text, bool isError) {
    {
        std::lock_guard lock(uiState.mu);
        uiState.status = text;
        uiState.statusIsError = isError;
    }
    refresh(true);
}

void allowPlay() {
    {
        std::lock_guard lock(uiState.mu);
        uiState.canPlay = true;
    }
    refresh(true);
}

double frac(std::int64_t done, std::int64_t total) {
    if (total <= 0) return 0;
    double f = static_cast<double>(done) / static_cast<double>(total);
    return f > 1 ? 1 : f;
}

}  // namespace runegate
