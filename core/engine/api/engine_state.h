#pragma once
// What an engine keeps from one call to the next, and the steps made from it and from the
// engine's settings for each call. Private to the engine and its tests.

#include <chrono>
#include <mutex>

#include "core/engine/api/engine.h"
#include "core/engine/placing/chunk_staging.h"
#include "core/engine/placing/local_cache.h"
#include "core/engine/transport/rate_limiter.h"
#include "core/engine/transport/sources.h"
#include "core/engine/transport/transport.h"
#include "core/engine/run/room_check.h"
#include "core/platform/disk_space.h"

namespace runegate {

struct Engine::State {
    explicit State(Engine& e) : sources(e.BaseURL, e.Mirrors), cache(e.CacheFile) {}

    std::mutex run;    // held for a whole synchronisation run
    std::mutex trust;  // one reading and writing of the trust file at a time (manifest, news)
    Sources sources;
    LocalCache cache;
    RateLimiter downloadRate;  // DownloadLimit, shared by every body read of the downloads
    StagingRoom stagingRoom;   // the staging folder's room, counted afresh each run
    // A transfer that delivers nothing at all for this long is dead, however patient we are
    // with slow ones (game files, runs of chunks, the launcher).
    std::chrono::seconds idleLimit{60};
    // The room left on the game folder's volume (replaceable in tests).
    FreeSpaceFn freeSpace = freeDiskSpace;

    Transport transport(const Engine& e) { return Transport(e.HTTP, e.Log, downloadRate, idleLimit); }
};

}  // namespace runegate
