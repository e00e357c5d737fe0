#pragma once
// The engine's own steps, for tests that examine one of them on its own (a file check, one
// download, the checking phase, the cache) rather than through a whole run.

#include <mutex>
#include <utility>

#include "core/engine/engine.h"

namespace runegate {

struct EngineTestSeam {
    static std::mutex& mu(Engine& e) { return e.mu; }
    static HashCache& cache(Engine& e) { return e.cache; }
    static void loadCache(Engine& e) { e.loadCache(); }
    static void saveCache(Engine& e) { e.saveCache(); }
    static void setIdleLimit(Engine& e, std::chrono::seconds limit) { e.idleLimit = limit; }
    static auto& freeSpace(Engine& e) { return e.freeSpace; }
    template <class... Args>
    static auto get(Engine& e, Args&&... args) { return e.get(std::forward<Args>(args)...); }
    template <class... Args>
    static auto fileOK(Engine& e, Args&&... args) { return e.fileOK(std::forward<Args>(args)...); }
    template <class... Args>
    static auto download(Engine& e, Args&&... args) { return e.download(std::forward<Args>(args)...); }
    template <class... Args>
    static auto checkFiles(Engine& e, Args&&... args) { return e.checkFiles(std::forward<Args>(args)...); }
};

}  // namespace runegate
