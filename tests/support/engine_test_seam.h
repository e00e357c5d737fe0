#pragma once
// The engine's own steps, for tests that examine one of them on its own (a file check, one
// download, the checking phase, the cache) rather than through a whole run.

#include <mutex>
#include <utility>

#include "core/engine/api/engine.h"
#include "core/engine/api/engine_state.h"
#include "core/engine/check/check_phase.h"
#include "core/engine/fetch/game_file_download.h"

namespace runegate {

struct EngineTestSeam {
    static std::mutex& mu(Engine& e) { return e.state_->run; }
    static HashCache& cache(Engine& e) { return e.state_->cache.entries(); }
    static void loadCache(Engine& e) { e.state_->cache.load(); }
    static void saveCache(Engine& e) { e.state_->cache.save(); }
    static void setIdleLimit(Engine& e, std::chrono::seconds limit) { e.state_->idleLimit = limit; }
    static auto& freeSpace(Engine& e) { return e.state_->freeSpace; }
    // One GET; a positive idle limit asks for a download (the stored bytes, the idle limit).
    static auto get(Engine& e, const Context& ctx, const std::string& url, std::chrono::nanoseconds limit,
                    std::chrono::seconds idle = std::chrono::seconds(0), bool stored = false) {
        Request request{url, "", limit};
        request.download = stored;
        return Transport(e.HTTP, e.Log, e.state_->downloadRate, idle).get(ctx, url, request);
    }
    template <class... Args>
    static auto fileOK(Engine& e, Args&&... args) {
        return CheckPhase(e.Root, cache(e), e.CheckThreads, {}).checkOne(std::forward<Args>(args)...);
    }
    // One attempt at one game file in a folder without packs.
    static Status download(Engine& e, const Context& ctx, const std::string& rel, const ByteCountFn& onBytes,
                           const FileEntry& entry) {
        const Transport transport = e.state_->transport(e);
        TemporaryNotes temporaries(e.Root);
        Placer placer(e.Root, e.state_->cache, temporaries);
        FetchTools tools{transport, e.state_->sources.files(), placer, e.state_->stagingRoom, std::nullopt};
        return downloadGameFile(tools, ctx, rel, entry, onBytes);
    }
    template <class... Args>
    static auto checkFiles(Engine& e, Args&&... args) {
        return CheckPhase(e.Root, cache(e), e.CheckThreads, e.OnProgress).run(std::forward<Args>(args)...);
    }
};

}  // namespace runegate
