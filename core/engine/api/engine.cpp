/*
 * Ties the engine's public settings to the classes that do the work: each call builds a transport
 * from the engine, picks the sources to ask, and hands both to a document fetch, a sync run or the
 * launcher download. Sync and PreDownload hold the same run mutex from start to end, so one waits
 * for the other. A second mutex guards the trust file; Sync takes it only after its run has
 * succeeded, and the document fetches are given it too. PreDownload fills the staging folder,
 * which Sync removes once the manifest in place names no next version.
 */
#include "core/engine/api/engine.h"

#include <limits>
#include <set>
#include <thread>

#include "core/engine/api/engine_state.h"
#include "core/engine/documents/document_fetch.h"
#include "core/engine/fetch/launcher_download.h"
#include "core/engine/placing/next_folder.h"
#include "core/engine/progress/add_sizes.h"
#include "core/engine/run/next_plan.h"
#include "core/engine/run/sync_run.h"
#include "core/engine/transport/address_list.h"
#include "core/platform/fs.h"
#include "core/platform/shown_address.h"
#include "core/signing/trust_address.h"
#include "core/signing/trust_file.h"

namespace runegate {

// state_ is the last member declared, so the public fields are already constructed when State
// receives the engine.
Engine::Engine() : state_(std::make_unique<State>(*this)) {}

// Defined here rather than in the header because destroying state_ needs the complete State type.
Engine::~Engine() = default;

std::unique_ptr<Engine> NewEngine(std::string root, std::string baseURL) {
    auto e = std::make_unique<Engine>();
    // Both paths are joined before root is moved into the engine below; after the move it could no
    // longer be relied on.
    e->CacheFile = joinPath(root, "Runegate.cache");
    e->TrustFile = joinPath(root, "Runegate.trust");
    e->Root = std::move(root);
    e->BaseURL = std::move(baseURL);
    e->HTTP = newHttpClient();
    e->RetryWait = [](std::chrono::seconds s) { std::this_thread::sleep_for(s); };
    return e;
}

// With keys (or a key trusted earlier), only the signed copy is read. Without, the manifest
// is read as it comes; one that says its folder is signed is read again from the signed copy,
// whose key is then trusted from here on.
Result<Manifest> Engine::FetchManifest(const Context& ctx) {
    const Transport transport = state_->transport(*this);
    return DocumentFetch(transport, state_->sources, {BaseURL, PublicKeys, TrustFile, state_->trust}).manifest(ctx);
}

Result<std::vector<NewsItem>> Engine::FetchNews(const Context& ctx, const std::string& reference) {
    const Transport transport = state_->transport(*this);
    return DocumentFetch(transport, state_->sources, {BaseURL, PublicKeys, TrustFile, state_->trust}).news(ctx, reference);
}

std::optional<Settings> Engine::KeptSettings() {
    const Transport transport = state_->transport(*this);
    return DocumentFetch(transport, state_->sources, {BaseURL, PublicKeys, TrustFile, state_->trust}).keptSettings();
}

SyncResult Engine::Sync(const Context& ctx, const Manifest& manifest, bool full) {
    std::lock_guard lock(state_->run);
    // Set at the start of each run, so a DownloadLimit changed between runs takes effect with the
    // next one.
    state_->downloadRate.setRate(DownloadLimit);
    const Transport transport = state_->transport(*this);
    RunSettings settings{Root, CheckThreads, Transfers, RetryWait, state_->freeSpace, OnProgress};
    SyncResult result = SyncRun(std::move(settings), transport, state_->sources, state_->cache, state_->stagingRoom)
                            .run(ctx, manifest, full);
    // A failed run leaves the staging folder and the settings kept earlier as they are.
    if (result.error) return result;
    // Staged files serve only the next version a manifest names.
    if (manifest.Next.empty()) (void)removeTree(joinPath(Root, nextFolderName));
    // What this manifest names is in place now: PLAY after a later refusal may start it.
    std::lock_guard trust(state_->trust);
    // The files are in place by now, so a failure to keep the settings is only logged and the run
    // still counts as a success.
    if (auto kept = keepSettings(TrustFile, trustAddress(BaseURL), manifest.Settings); !kept)
        transport.log("settings not kept in Runegate.trust: " + kept.error().text());
    return result;
}

Result<Manifest> Engine::FetchNextManifest(const Context& ctx, const Manifest& current) {
    // An empty address fails this test as well; the message tells the two cases apart.
    if (!isHttpAddress(current.Next))
        return fail(current.Next.empty() ? "the manifest names no next version"
                                         : "the next version's address is not http:// or https://");
    const Transport transport = state_->transport(*this);
    const std::string address = current.Next;
    const std::vector<std::string> noMirrors;
    // The next version is asked for only at the address the manifest names, without the engine's
    // mirrors. The keys and trust file passed below are still those of BaseURL.
    Sources next(address, noMirrors);
    auto manifest = DocumentFetch(transport, next, {BaseURL, PublicKeys, TrustFile, state_->trust}).nextManifest(ctx);
    if (!manifest) return fail(Error::wrap("next version: ", manifest.error()));
    transport.log("next version from " + shownAddress(address) + ": " + std::to_string(manifest->Files.size()) + " files");
    return manifest;
}

PreDownloadResult Engine::PreDownload(const Context& ctx, const Manifest& current, const Manifest& next,
                                      std::int64_t bound, ProgressFn report) {
    std::lock_guard lock(state_->run);
    state_->downloadRate.setRate(DownloadLimit);
    const std::string folder = joinPath(Root, nextFolderName);
    const Manifest staging = nextStaging(current, next, bound);
    std::int64_t leftOut = 0;
    // Totals everything the next version would stage without a bound; the loop below takes off
    // what the bounded plan holds. If the full plan is 120 bytes and the bounded one 70, leftOut
    // ends at 50.
    for (const FileEntry& f : nextStaging(current, next, std::numeric_limits<std::int64_t>::max()).Files)
        leftOut = addSizes(leftOut, f.Size);
    std::set<std::string> keep;
    for (const FileEntry& f : staging.Files) {
        keep.insert(f.Path);
        leftOut -= f.Size;
    }
    // Runs before the download, so files staged earlier that are still wanted survive and the
    // others go.
    pruneNextFolder(folder, keep);
    if (staging.Files.empty()) {
        (void)removeTree(folder);
        // This is no error: leftOut may still be above 0 when the bound let no file through.
        return {{}, leftOut};
    }
    if (auto made = makeDirs(folder); !made) return {{0, Error::wrap("next version: ", made.error())}, leftOut};
    const Transport transport = state_->transport(*this);
    const std::string address = current.Next;
    const std::vector<std::string> noMirrors;
    Sources sources(address, noMirrors);
    const std::string cacheFile = joinPath(folder, "Runegate.cache");  // LocalCache keeps a reference
    // The staging run has a cache, sources and room of its own, so those the engine holds for the
    // game folder are not touched.
    LocalCache cache(cacheFile);
    StagingRoom room;
    // Packs are patched from the game's own files, which the pre-download only reads.
    RunSettings settings{folder, CheckThreads, Transfers, RetryWait, state_->freeSpace, std::move(report), Root};
    return {SyncRun(std::move(settings), transport, sources, cache, room).run(ctx, staging, false), leftOut};
}

Status Engine::DownloadUpdater(const Context& ctx, const Manifest& manifest, const std::string& dest,
                               const std::function<void(std::int64_t, std::int64_t)>& onProgress) {
    state_->downloadRate.setRate(DownloadLimit);
    const Transport transport = state_->transport(*this);
    // The launcher may come from the manifest's own mirrors too, and its download falls under the
    // same rate limit as the runs.
    return downloadLauncher(transport, state_->sources.filesFor(manifest.Mirrors), ctx, manifest, dest, onProgress);
}

}  // namespace runegate
