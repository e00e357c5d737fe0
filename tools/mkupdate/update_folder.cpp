/*
 * Builds an update folder in one pass: settle the signing values, list and compress the game
 * files, bundle them, describe the result in a manifest, write and sign it, then prune. The
 * manifest gathers what each step produced, and its encoded text is fixed before it is written and
 * signed. Compression runs on several threads, everything else on the caller's. The first failing
 * step ends the build with its error, leaving what was already written.
 */
#include "tools/mkupdate/update_folder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/hashing/hash_file.h"
#include "core/platform/fs.h"
#include "core/platform/utc_time.h"
#include "tools/mkupdate/bundles.h"
#include "tools/mkupdate/game_files.h"
#include "tools/mkupdate/manifest_json.h"
#include "tools/mkupdate/pack_file.h"
#include "tools/mkupdate/sign_folder.h"
#include "tools/mkupdate/utf8_paths.h"
#include "core/signing/public_key.h"

namespace runegate::mkupdate {

namespace fs = std::filesystem;

namespace {

std::string utcNow() { return utcText(std::chrono::system_clock::now(), 'T'); }

// Compresses every file, a big one as a pack with its index when there is a store, on as many
// threads as there are cores; entries keep the order of rels whichever thread finishes first.
Result<std::vector<FileEntry>> packAll(const Options& o, const std::vector<std::string>& rels, PackStore* store) {
    std::vector<FileEntry> entries(rels.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMu;
    std::optional<Error> firstError;
    auto work = [&] {
        // The atomic increment gives each index to one worker, so entries, sized beforehand, needs
        // no lock. Once a file has failed, the other workers finish the file they are on and take
        // no more.
        for (std::size_t i = next++; i < rels.size() && !failed; i = next++) {
            const std::string source = joinPath(o.gameFolder, rels[i]);
            auto packed = packFile(source, joinPath(o.updateFolder, "files/" + rels[i] + ".gz"), o.level,
                                   store ? &store->description() : nullptr);
            // Runs outside errorMu, so several workers may be inside addPack at once.
            Status stored = packed && store ? store->addPack(*packed) : Status{};
            if (!packed || !stored) {
                std::lock_guard lock(errorMu);
                // Later failures are dropped: the caller hears only of the first one recorded.
                if (!firstError) firstError = packed ? stored.error() : packed.error();
                failed = true;
                return;
            }
            entries[i] = FileEntry{rels[i], packed->size, packed->hash, packed->gzSize};
        }
    };
    {
        // hardware_concurrency may return 0 when the count is unknown, and the clamp then gives
        // one worker; 64 cores give 16.
        unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
        std::vector<std::jthread> workers;
        for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
    }
    // The jthreads joined when the block above closed, so firstError and entries can be read
    // without the lock.
    if (firstError) return fail(*firstError);
    return entries;
}

Status copyInto(const std::string& source, const std::string& dest) {
    std::error_code ec;
    fs::copy_file(pathOf(source), pathOf(dest), fs::copy_options::overwrite_existing, ec);
    if (ec) return fail("copy " + source + " to " + dest + ": " + ec.message());
    return {};
}

// The size and hash are taken from the operator's own file, not from the copy in the update
// folder.
Result<UpdaterInfo> describeLauncher(const std::string& path) {
    auto info = statPath(path);
    if (!info) return fail(info.error());
    auto hash = HashFile(path, nullptr);
    if (!hash) return fail(hash.error());
    return UpdaterInfo{info->size, *hash};
}

}  // namespace

Result<Summary> buildUpdateFolder(const Options& o, const WarnFn& warn) {
    auto game = statPath(o.gameFolder);
    if (!game) return fail(game.error());
    if (!game->isDir) return fail(o.gameFolder + " is not a folder");
    std::error_code ec;
    // Compares the folders themselves, so two spellings of one path are caught. When the update
    // folder does not exist yet, equivalent sets ec and returns false, and the build goes on.
    if (fs::equivalent(pathOf(o.gameFolder), pathOf(o.updateFolder), ec)) return fail("the update folder must not be the game folder");
    std::optional<FolderSigning> signing;
    if (!o.signingKey.empty()) {
        // Done before the long work, so an unreadable key or a channel conflict stops the build
        // before it has written anything.
        auto prepared = prepareSigning(o, std::time(nullptr));
        if (!prepared) return fail(prepared.error());
        signing = *prepared;
    }

    auto rels = listGameFiles(o.gameFolder, o.updateFolder, warn);
    if (!rels) return fail(rels.error());
    if (auto ok = makeDirs(o.updateFolder); !ok) return fail(ok.error());

    // The same description cuts the packs and goes into the manifest below, so the two always
    // agree.
    const StoreDescription description{ChunkParams{}, o.storeThreshold};
    PackStore store(o.updateFolder, description);
    Manifest manifest;
    auto files = packAll(o, *rels, o.store ? &store : nullptr);
    if (!files) return fail(files.error());
    manifest.Files = std::move(*files);
    BundleCounts bundled;
    // Bundles are built only along with the store, and a threshold of 0 turns them off.
    if (o.store && o.bundleThreshold > 0) {
        auto names = writeBundles(o.updateFolder, manifest.Files, o.bundleThreshold, bundled);
        if (!names) return fail(names.error());
        manifest.Bundles = std::move(*names);
    }
    manifest.Generated = utcNow();
    manifest.Settings = o.settings;
    manifest.Mirrors = o.mirrors;
    if (signing) {
        // The key id and channel become part of the manifest text, so they must be set before
        // encodeManifest.
        manifest.Signed = keyId(signing->key.point);
        manifest.Channel = signing->channel;
    }
    if (o.store) manifest.Store = encodeStoreDescription(description);

    if (!o.launcher.empty()) {
        auto launcher = describeLauncher(o.launcher);
        if (!launcher) return fail(launcher.error());
        if (auto ok = copyInto(o.launcher, joinPath(o.updateFolder, "Runegate.exe")); !ok) return fail(ok.error());
        manifest.Updater = *launcher;
    }
    if (!o.news.empty()) {
        // Must come before signFolder, which reads news.json back from the update folder.
        if (auto ok = copyInto(o.news, joinPath(o.updateFolder, "news.json")); !ok) return fail(ok.error());
    }
    // One string serves both the file and the signature, so manifest.json and the signed payload
    // hold the same bytes.
    std::string manifestText = encodeManifest(manifest);
    if (auto ok = writeFileAtomically(joinPath(o.updateFolder, "manifest.json"), manifestText); !ok)
        return fail(ok.error());
    if (signing) {
        if (auto ok = signFolder(*signing, o.updateFolder, manifestText, !o.news.empty()); !ok) return fail(ok.error());
    }

    Summary summary{manifest.Files.size()};
    summary.hasStore = o.store;
    summary.packs = store.counts();
    summary.bundles = bundled;
    summary.bundleCount = manifest.Bundles.size();
    if (o.prune) {
        // Pruning waits until the new manifest is in place, so that what the old one named stays
        // there until then. Without a store the empty list tells prune that no file uses a pack.
        auto pruned = store.prune(o.store ? manifest.Files : std::vector<FileEntry>{});
        if (!pruned) return fail(pruned.error());
        summary.pruned = *pruned;
        auto prunedBundles = pruneBundles(o.updateFolder, manifest.Bundles);
        if (!prunedBundles) return fail(prunedBundles.error());
        summary.prunedBundles = *prunedBundles;
    }
    // Both totals come from the manifest's entries, so they cover every listed file.
    for (const auto& f : manifest.Files) {
        summary.bytes += f.Size;
        summary.gzBytes += f.GzSize;
    }
    return summary;
}

}  // namespace runegate::mkupdate
