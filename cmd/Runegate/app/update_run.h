#pragma once
// One update run: fetch the manifest, take over the server's settings, replace the launcher
// when the server offers another, bring the game folder in line, and report the outcome.

#include <functional>
#include <string>

#include "core/engine/api/engine.h"

namespace runegate {

// updated: no launcher self-update in this run. full: re-hash every file, don't load news.
void updateRun(bool updated, bool full);

// The manifest's non-empty settings replace the effective ones (launcher.settings), and the
// window is shown them; a GameExe only when it is a clean relative path.
void applySettings(const Settings& s);

// A progress callback for an engine: status line, both bars and, while downloading, the
// speed and time left (launcher.clock's time); throttled repaint. The callback owns the
// download rate it measures, so each engine's callback keeps its own.
std::function<void(const Progress&)> newProgressSink();

// Ends a run: busy cleared, forced repaint.
void clearBusy();

}  // namespace runegate
