#include "tools/mkupdate/update_folder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/platform/fs.h"
#include "core/platform/utc_time.h"
#include "core/signing/public_key.h"
#include "tools/mkupdate/bundles.h"
#include "tools/mkupdate/copy_prune.h"
#include "tools/mkupdate/copies.h"
#include "tools/mkupdate/folder_channel.h"
#include "tools/mkupdate/game_files.h"
#include "tools/mkupdate/manifest_json.h"
#include "tools/mkupdate/offered_files.h"
#include "tools/mkupdate/pack_file.h"
#include "tools/mkupdate/removed_list.h"
#include "tools/mkupdate/sign_folder.h"
#include "tools/mkupdate/utf8_paths.h"

namespace runegate::mkupdate {

namespace fs = std::filesystem;

namespace {

std::string utcNow() { return utcText(std::chrono::system_clock::now(), 'T'); }

// Where a file's gzip copy is written first: files/<path>.gz, or without files/ a place of its
// own under copies/ until it is moved to its name there or put in a bundle.
std::string firstCopyPath(const Options& o, std::size_t i, const std::string& rel) {
    if (!o.dropOldLayout) return "files/" + rel + ".gz";
    return "copies/building/" + std::to_string(i) + ".gz";
}

// The files that go into bundles: below this size (none: 0).
std::int64_t bundleLimit(const Options& o) {
    if (!o.store || o.bundleThreshold <= 0) return 0;
    // Without files/, a bundled file's member is its only copy, and a pack is never bundled.
    return o.dropOldLayout ? std::min(o.bundleThreshold, o.storeThreshold) : o.bundleThreshold;
}

// One file's gzip copy (a big one a pack, with its index, when there is a store) and its
// name in copies/: a link of files/<path>.gz, or the copy itself moved there, or, for a file
// that only a bundle will hold, left where it was written.
Result<FileEntry> publishFile(const Options& o, std::size_t i, const std::string& rel, PackStore* store,
                              Copies& copies) {
    const std::string first = joinPath(o.updateFolder, firstCopyPath(o, i, rel));
    auto packed = packFile(joinPath(o.gameFolder, rel), first, o.level, store ? &store->description() : nullptr);
    if (!packed) return fail(packed.error());
    if (store) {
        if (auto ok = store->addPack(*packed); !ok) return fail(ok.error());
    }
    FileEntry entry{rel, packed->size, packed->hash, packed->gzSize};
    entry.Copy = packed->copyHash;
    Status named = !o.dropOldLayout                  ? copies.link(first, entry.Copy)
                   : entry.Size >= bundleLimit(o) ? copies.move(first, entry.Copy)
                                                     : Status{};
    if (!named) return fail(named.error());
    return entry;
}

// Publishes every file on as many threads as there are cores; entries keep the order of rels
// whichever thread finishes first.
Result<std::vector<FileEntry>> packAll(const Options& o, const std::vector<std::string>& rels, PackStore* store,
                                       Copies& copies) {
    std::vector<FileEntry> entries(rels.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMu;
    std::optional<Error> firstError;
    auto work = [&] {
        for (std::size_t i = next++; i < rels.size() && !failed; i = next++) {
            auto entry = publishFile(o, i, rels[i], store, copies);
            if (!entry) {
                std::lock_guard lock(errorMu);
                if (!firstError) firstError = entry.error();
                failed = true;
                return;
            }
            entries[i] = std::move(*entry);
        }
    };
    {
        unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
        std::vector<std::jthread> workers;
        for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
    }
    if (firstError) return fail(*firstError);
    return entries;
}

Status checkFolders(const Options& o) {
    const std::string cure = ": give the folder that holds the game's files first, then the update folder";
    auto game = statPath(o.gameFolder);
    if (!game) return fail("the game folder " + o.gameFolder + " can't be read (" + game.error().text() + ")" + cure);
    if (!game->isDir) return fail("the game folder " + o.gameFolder + " is not a folder" + cure);
    std::error_code ec;
    if (fs::equivalent(pathOf(o.gameFolder), pathOf(o.updateFolder), ec))
        return fail("the update folder must not be the game folder: give a folder of its own for the update");
    return {};
}

// What a build needs that can be read and checked before anything is written.
struct Plan {
    std::optional<FolderSigning> signing;
    Offered offered;
    ChannelChoice channel;
    std::vector<std::string> rels;  // the game files to publish
    std::vector<RemovedFile> removed;  // the paths that left the game
};

Result<Plan> makePlan(const Options& o, const WarnFn& warn) {
    if (auto ok = checkFolders(o); !ok) return fail(ok.error());
    Plan plan;
    if (!o.signingKey.empty()) {
        auto prepared = prepareSigning(o, std::time(nullptr));
        if (!prepared) return fail(prepared.error());
        plan.signing = *prepared;
    }
    auto offered = readOffered(o);
    if (!offered) return fail(offered.error());
    plan.offered = std::move(*offered);
    auto channel = chooseChannel(o);
    if (!channel) return fail(channel.error());
    plan.channel = *channel;
    if (plan.signing) plan.signing->channel = plan.channel.channel;  // the signed news name it too
    auto rels = listGameFiles(o.gameFolder, o.updateFolder, warn);
    if (!rels) return fail(rels.error());
    if (auto ok = checkGameExe(o.gameFolder, o.settings.GameExe, *rels); !ok) return fail(ok.error());
    plan.rels = std::move(*rels);
    auto removed = removedSinceLastBuild(o, plan.rels);
    if (!removed) return fail(removed.error());
    plan.removed = std::move(*removed);
    return plan;
}

// Without files/, a bundled file's member is its only copy: the gzip copy written for the
// bundle goes, and the entry names no copy in copies/.
Status dropBundledCopies(const Options& o, std::vector<FileEntry>& files) {
    for (FileEntry& f : files) {
        if (f.Bundle >= 0) f.Copy.clear();
    }
    return removeTree(joinPath(o.updateFolder, "copies/building"));
}

// The game files' copies: gzip copies (big ones packs, with their indexes), then the bundles.
Result<Manifest> writeCopies(const Options& o, const Plan& plan, PackStore& store, Copies& copies,
                             BundleCounts& bundled) {
    if (auto ok = makeDirs(o.updateFolder); !ok) return fail(ok.error());
    Manifest manifest;
    auto files = packAll(o, plan.rels, o.store ? &store : nullptr, copies);
    if (!files) return fail(files.error());
    manifest.Files = std::move(*files);
    if (bundleLimit(o) > 0) {
        std::vector<std::string> written;
        for (std::size_t i = 0; i < plan.rels.size(); ++i) written.push_back(firstCopyPath(o, i, plan.rels[i]));
        auto names = writeBundles(o.updateFolder, manifest.Files, written, bundleLimit(o),
                                  o.dropOldLayout ? onlyCopiesBundleTarget : bundleTarget, bundled);
        if (!names) return fail(names.error());
        manifest.Bundles = std::move(*names);
    }
    if (o.dropOldLayout) {
        manifest.Layout = "copies";
        if (auto ok = dropBundledCopies(o, manifest.Files); !ok) return fail(ok.error());
    }
    return manifest;
}

// The documents, after every copy they name: Runegate.exe and news.json, manifest.json, and
// the signed documents last.
Status writeDocuments(const Options& o, const Plan& plan, const StoreDescription& store, Copies& copies,
                      Manifest& manifest) {
    manifest.Generated = utcNow();
    manifest.Settings = o.settings;
    manifest.Mirrors = o.mirrors;
    manifest.Next = o.next;
    manifest.Channel = plan.channel.channel;
    manifest.Removed = plan.removed;
    if (plan.signing) manifest.Signed = keyId(plan.signing->key.point);
    if (o.store) manifest.Store = encodeStoreDescription(store);
    if (plan.offered.launcher) manifest.Updater = describeLauncher(*plan.offered.launcher);
    if (auto ok = writeOffered(plan.offered, o.updateFolder); !ok) return ok;
    // Runegate.exe stays without files/ too: launchers that predate copies/ replace
    // themselves from it before they fetch any game file.
    if (manifest.Updater) {
        manifest.Updater->Copy = manifest.Updater->Hash;  // its copy is its own bytes
        if (auto ok = copies.link(joinPath(o.updateFolder, "Runegate.exe"), manifest.Updater->Copy); !ok) return ok;
    }
    std::string manifestText = encodeManifest(manifest);
    if (auto ok = writeFileAtomically(joinPath(o.updateFolder, "manifest.json"), manifestText); !ok) return ok;
    if (!plan.signing) return {};
    return signFolder(*plan.signing, o.updateFolder, manifestText, plan.offered.news.has_value());
}

Status prune(const Options& o, const Manifest& manifest, const PackStore& store, Summary& summary) {
    auto pruned = store.prune(o.store ? manifest.Files : std::vector<FileEntry>{});
    if (!pruned) return fail(pruned.error());
    summary.pruned = *pruned;
    auto prunedBundles = pruneBundles(o.updateFolder, manifest.Bundles);
    if (!prunedBundles) return fail(prunedBundles.error());
    summary.prunedBundles = *prunedBundles;
    std::unordered_set<std::string> named;
    for (const FileEntry& f : manifest.Files)
        if (!f.Copy.empty()) named.insert(f.Copy);
    if (manifest.Updater) named.insert(manifest.Updater->Copy);
    auto prunedCopies = pruneCopies(o.updateFolder, named);
    if (!prunedCopies) return fail(prunedCopies.error());
    summary.prunedCopies = *prunedCopies;
    // The old layout that the manifest no longer names, which launchers would find stale.
    if (o.dropOldLayout) return removeTree(joinPath(o.updateFolder, "files"));
    auto prunedOld = pruneOldCopies(o.updateFolder, manifest);
    if (!prunedOld) return fail(prunedOld.error());
    summary.prunedOldCopies = *prunedOld;
    return {};
}

}  // namespace

Result<Summary> buildUpdateFolder(const Options& o, const WarnFn& warn) {
    auto plan = makePlan(o, warn);
    if (!plan) return fail(plan.error());
    PackStore store(o.updateFolder, StoreDescription{ChunkParams{}, o.storeThreshold});
    BundleCounts bundled;
    Copies copies(o.updateFolder);
    auto manifest = writeCopies(o, *plan, store, copies, bundled);
    if (!manifest) return fail(manifest.error());
    if (auto ok = writeDocuments(o, *plan, store.description(), copies, *manifest); !ok) return fail(ok.error());

    Summary summary{manifest->Files.size()};
    summary.hasStore = o.store;
    summary.packs = store.counts();
    summary.bundles = bundled;
    summary.bundleCount = manifest->Bundles.size();
    summary.channel = plan->channel;
    summary.removed = manifest->Removed.size();
    summary.linkFailure = copies.linkFailure();
    summary.copiedBytes = copies.copiedBytes();
    if (o.prune) {
        if (auto ok = prune(o, *manifest, store, summary); !ok) return fail(ok.error());
    }
    for (const auto& f : manifest->Files) {
        summary.bytes += f.Size;
        summary.gzBytes += f.GzSize;
    }
    return summary;
}

}  // namespace runegate::mkupdate
