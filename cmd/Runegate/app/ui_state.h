#pragma once
// The one record of everything the window shows. Background tasks change it under `mu`,
// release the lock and then call `refresh`; the paint handler reads it under the same lock.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/documents/manifest.h"

namespace runegate {

struct UiState {
    std::mutex mu;  // guards every field below
    std::string status = "Starting...";
    bool statusIsError = false;
    std::string fileName;
    double fileFrac = 0;   // 0 to 1
    double totalFrac = 0;  // 0 to 1
    bool showProgress = false;
    bool busy = false;     // an update run is in progress
    bool canPlay = false;  // PLAY may be used (together with busy being clear)
    std::vector<NewsItem> news;
    std::string newsMessage = "Loading news...";
    std::int64_t loginStatus = 0;  // 0 no result, 1 reachable, 2 unreachable
    std::int64_t gameStatus = 0;
    Settings settings;
    std::int64_t hover = -1;    // button under the mouse, -1 for none
    std::int64_t pressed = -1;  // button held down, -1 for none
};

extern UiState uiState;

// Asks the window for a repaint (WM_APP, through launcher.postMessage). Unforced requests closer than 33 ms to the last
// one let through are dropped; forced ones always pass and restart the interval.
void refresh(bool force);

void setStatus(const std::string& text, bool isError);
void allowPlay();

// done / total, 0 when total <= 0, at most 1.
double frac(std::int64_t done, std::int64_t total);

}  // namespace runegate
