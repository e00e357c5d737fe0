#include <cstdio>

#include "core/engine/engine.h"
#include "core/manifest/paths.h"

namespace runegate {

namespace {

constexpr int attemptsPerFile = 3;

std::string counted(const char* format, long long a, long long b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Saves the cache when a run returns, whichever way it returns.
struct SaveCacheOnExit {
    Engine& engine;
    ~SaveCacheOnExit() { engine.saveCache(); }
};

}  // namespace

void Engine::report(const Progress& progress) {
    if (OnProgress) OnProgress(progress);
}

SyncResult Engine::Sync(const Context& ctx, const Manifest& manifest, bool full) {
    std::lock_guard lock(mu);
    loadCache();
    SaveCacheOnExit saver{*this};

    const auto& files = manifest.Files;
    std::int64_t checkTotal = 0;
    for (const auto& f : files) checkTotal += f.Size;

    std::vector<FileEntry> needed;
    std::int64_t checkDone = 0;
    const ChunkFn ignoreChunks = [](std::int64_t) {};
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (auto err = ctx.err()) return {0, *err};
        auto rel = CleanRel(files[i].Path);
        if (!rel) continue;
        report(Progress{counted("Checking files %lld / %lld", i + 1, files.size()), *rel, 0, 0, checkDone, checkTotal});
        auto current = fileOK(*rel, files[i], full, ignoreChunks);
        checkDone += files[i].Size;
        if (!current || !*current) needed.push_back(files[i]);
    }
    if (needed.empty()) return {0, std::nullopt};

    std::int64_t downloadTotal = 0;
    for (const auto& f : needed) downloadTotal += f.GzSize;
    std::int64_t completed = 0;
    for (std::size_t j = 0; j < needed.size(); ++j) {
        const FileEntry& entry = needed[j];
        std::string rel = *CleanRel(entry.Path);
        std::string status = counted("Downloading %lld / %lld", j + 1, needed.size());
        Status outcome;
        for (int attempt = 1; attempt <= attemptsPerFile; ++attempt) {
            if (auto err = ctx.err()) return {static_cast<int>(j), *err};
            std::int64_t received = 0;
            auto onBytes = [&](std::int64_t n) {
                received += n;
                report(Progress{status, rel, received, entry.GzSize, completed + received, downloadTotal});
            };
            outcome = download(ctx, rel, onBytes, entry);
            if (outcome || outcome.error().is(errFileInUse())) break;
            RetryWait(std::chrono::seconds(attempt));
        }
        if (!outcome) return {static_cast<int>(j), Error::wrap(rel + ": ", outcome.error())};
        completed += entry.GzSize;
    }
    return {static_cast<int>(needed.size()), std::nullopt};
}

}  // namespace runegate
