#pragma once
// Everything the window shows, and how other threads change it. The window thread owns the
// one UiState and alone reads or writes it; any other thread posts a change, which the window
// applies on its own thread before it paints. So the paint takes no lock, and a worker that
// reports progress never waits for a paint.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/documents/manifest.h"

namespace runegate {

struct UiState {
    std::string status = "Starting...";
    bool statusIsError = false;
    // The line beneath the status line while no progress shows: what caused what the status
    // says and what to do, or a setting that was skipped. Empty: nothing there.
    std::string statusDetail;
    std::string fileName;
    double fileFrac = 0;   // 0 to 1
    double totalFrac = 0;  // 0 to 1
    std::string speed;     // "2.4 MB/s, 1:05 left" while downloading, else empty
    bool showProgress = false;
    bool busy = false;     // an update run is in progress
    bool canPlay = false;  // PLAY may be used (together with busy being clear)
    std::vector<NewsItem> news;
    std::string newsMessage = "Loading news...";
    std::int64_t loginStatus = 0;  // 0 no result, 1 reachable, 2 unreachable
    std::int64_t gameStatus = 0;
    Settings settings;          // the effective settings, as last posted
    std::int64_t hover = -1;    // button under the mouse, -1 for none
    std::int64_t pressed = -1;  // button held down, -1 for none
};

// One change to what the window shows; it runs on the window thread.
using UiChange = std::function<void(UiState&)>;

// Queues change for the window (any thread), then asks for a repaint: refresh(force).
void postChange(UiChange change, bool force);

// Applies every change queued so far, in the order posted. The window thread calls it.
void applyPostedChanges(UiState& state);

// Asks the window to take the posted changes and repaint (launcher.window.repaint).
// Unforced requests closer than 33 ms to the last one let through are dropped (their
// changes wait for the next one); forced ones always pass and restart the interval.
void refresh(bool force);

// The status line and the line beneath it; forced repaint.
void setStatus(const std::string& text, bool isError, const std::string& detail = {});
// PLAY may be used once no run is busy; forced repaint.
void allowPlay();

// done / total, 0 when total <= 0, at most 1.
double frac(std::int64_t done, std::int64_t total);

}  // namespace runegate
