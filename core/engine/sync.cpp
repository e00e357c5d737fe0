#include <algorithm>
#include <cstdio>
#include <deque>
#include <limits>
#include <thread>

#include "core/engine/check_pool.h"
#include "core/engine/engine.h"
#include "core/engine/file_check.h"
#include "core/engine/side_files.h"
#include "core/manifest/paths.h"
#include "core/manifest/windows_names.h"
#include "core/platform/fs.h"

namespace runegate {

namespace {

constexpr int attemptsPerFile = 3;

std::string counted(const char* format, long long a, long long b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Sizes come from the server: a sum of them, or of a done amount and a size, must not
// overflow whatever they are. A negative size counts as nothing.
std::int64_t addSizes(std::int64_t sum, std::int64_t size) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    if (size <= 0) return sum;
    return sum > most - size ? most : sum + size;
}

// The canonical path of an entry that this run may touch: rejected paths and the names of
// the launcher's own files are skipped alike.
std::optional<std::string> usablePath(const FileEntry& entry) {
    auto rel = CleanRel(entry.Path);
    if (!rel || isLauncherFile(*rel, windowsNaming())) return std::nullopt;
    return rel;
}

// Why this system can't hold rel as a file of its own, if it can't.
std::optional<std::string> unusableName(const std::string& rel) {
    return windowsNaming() ? windowsNameProblem(rel) : std::nullopt;
}

unsigned checkThreads(unsigned configured) {
    if (configured > 0) return configured;
    return std::max(1u, std::thread::hardware_concurrency());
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
    auto needed = checkFiles(ctx, manifest.Files, full);
    if (!needed) return {0, needed.error()};
    if (needed->empty()) return {0, std::nullopt};
    return downloadFiles(ctx, *needed);
}

Result<std::vector<FileEntry>> Engine::checkFiles(const Context& ctx, const std::vector<FileEntry>& files, bool full) {
    std::int64_t checkTotal = 0;
    for (const auto& f : files) checkTotal = addSizes(checkTotal, f.Size);

    std::vector<FileEntry> needed;
    std::int64_t checkDone = 0;
    // Files are handed to the pool in manifest order, each right after its report, and their
    // outcomes taken back in that order: reports, cache entries and the needed list are what
    // one thread would make, while the hashing runs on every core.
    const unsigned threads = checkThreads(CheckThreads);
    std::optional<CheckPool> pool;
    if (threads > 1) pool.emplace(threads);
    const std::size_t window = 4 * threads;  // handed out ahead of the outcomes taken back
    std::deque<std::size_t> waiting;          // entries handed out, outcome not yet taken
    auto takeOutcome = [&] {
        std::size_t i = waiting.front();
        waiting.pop_front();
        FileCheck check = pool->take();
        if (check.observed) cache[*usablePath(files[i])] = *check.observed;
        if (!check.current || !*check.current) needed.push_back(files[i]);
    };
    const ChunkFn ignoreChunks = [](std::int64_t) {};
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (auto err = ctx.err()) return fail(*err);
        auto rel = usablePath(files[i]);
        if (!rel) continue;
        report(Progress{counted("Checking files %lld / %lld", i + 1, files.size()), *rel, 0, 0, checkDone, checkTotal});
        checkDone = addSizes(checkDone, files[i].Size);
        // A name the system would read as another file or a device is never looked at.
        const bool unusable = unusableName(*rel).has_value();
        if (!pool) {
            auto current = unusable ? Result<bool>(false) : fileOK(*rel, files[i], full, ignoreChunks);
            if (!current || !*current) needed.push_back(files[i]);
            continue;
        }
        auto cached = cache.find(*rel);
        std::optional<cacheEntry> known = cached == cache.end() ? std::nullopt : std::optional(cached->second);
        pool->give([path = joinPath(Root, *rel), entry = files[i], full, known, unusable] {
            if (unusable) return FileCheck{false, std::nullopt};
            return examineFile(path, entry, full, known ? &*known : nullptr, {});
        });
        waiting.push_back(i);
        if (waiting.size() >= window) takeOutcome();
    }
    while (!waiting.empty()) takeOutcome();
    return needed;
}

SyncResult Engine::downloadFiles(const Context& ctx, const std::vector<FileEntry>& needed) {
    std::int64_t downloadTotal = 0;
    for (const auto& f : needed) downloadTotal = addSizes(downloadTotal, f.GzSize);
    std::int64_t completed = 0;
    for (std::size_t j = 0; j < needed.size(); ++j) {
        const FileEntry& entry = needed[j];
        std::string rel = *usablePath(entry);
        if (auto problem = unusableName(rel)) return {static_cast<int>(j), Error(clipped(rel) + ": " + *problem)};
        std::string status = counted("Downloading %lld / %lld", j + 1, needed.size());
        Status outcome;
        for (int attempt = 1; attempt <= attemptsPerFile; ++attempt) {
            if (auto err = ctx.err()) return {static_cast<int>(j), *err};
            std::int64_t received = 0;
            auto onBytes = [&](std::int64_t n) {
                received = addSizes(received, n);
                report(Progress{status, rel, received, entry.GzSize, addSizes(completed, received), downloadTotal});
            };
            outcome = download(ctx, rel, onBytes, entry);
            if (outcome || outcome.error().is(errFileInUse())) break;
            RetryWait(std::chrono::seconds(attempt));
        }
        if (!outcome) return {static_cast<int>(j), Error::wrap(clipped(rel) + ": ", outcome.error())};
        completed = addSizes(completed, entry.GzSize);
    }
    return {static_cast<int>(needed.size()), std::nullopt};
}

}  // namespace runegate
