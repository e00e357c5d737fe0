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

#include "core/platform/fs.h"
#include "core/platform/utc_time.h"
#include "core/signing/public_key.h"
#include "tools/mkupdate/bundles.h"
#include "tools/mkupdate/copy_prune.h"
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

// Compresses every file, a big one as a pack with its index when there is a store, on as many
// threads as there are cores; entries keep the order of rels whichever thread finishes first.
Result<std::vector<FileEntry>> packAll(const Options& o, const std::vector<std::string>& rels, PackStore* store) {
    std::vector<FileEntry> entries(rels.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMu;
    std::optional<Error> firstError;
    auto work = [&] {
        for (std::size_t i = next++; i < rels.size() && !failed; i = next++) {
            const std::string source = joinPath(o.gameFolder, rels[i]);
            auto packed = packFile(source, joinPath(o.updateFolder, "files/" + rels[i] + ".gz"), o.level,
                                   store ? &store->description() : nullptr);
            Status stored = packed && store ? store->addPack(*packed) : Status{};
            if (!packed || !stored) {
                std::lock_guard lock(errorMu);
                if (!firstError) firstError = packed ? stored.error() : packed.error();
                failed = true;
                return;
            }
            entries[i] = FileEntry{rels[i], packed->size, packed->hash, packed->gzSize};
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

// The game files' copies: gzip copies (big ones packs, with their indexes), then the bundles.
Result<Manifest> writeCopies(const Options& o, const Plan& plan, PackStore& store, BundleCounts& bundled) {
    if (auto ok = makeDirs(o.updateFolder); !ok) return fail(ok.error());
    Manifest manifest;
    auto files = packAll(o, plan.rels, o.store ? &store : nullptr);
    if (!files) return fail(files.error());
    manifest.Files = std::move(*files);
    if (o.store && o.bundleThreshold > 0) {
        auto names = writeBundles(o.updateFolder, manifest.Files, o.bundleThreshold, bundled);
        if (!names) return fail(names.error());
        manifest.Bundles = std::move(*names);
    }
    return manifest;
}

// The documents, after every copy they name: Runegate.exe and news.json, manifest.json, and
// the signed documents last.
Status writeDocuments(const Options& o, const Plan& plan, const StoreDescription& store, Manifest& manifest) {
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
    auto prunedCopies = pruneCopies(o.updateFolder, manifest);
    if (!prunedCopies) return fail(prunedCopies.error());
    summary.prunedCopies = *prunedCopies;
    return {};
}

}  // namespace

Result<Summary> buildUpdateFolder(const Options& o, const WarnFn& warn) {
    auto plan = makePlan(o, warn);
    if (!plan) return fail(plan.error());
    PackStore store(o.updateFolder, StoreDescription{ChunkParams{}, o.storeThreshold});
    BundleCounts bundled;
    auto manifest = writeCopies(o, *plan, store, bundled);
    if (!manifest) return fail(manifest.error());
    if (auto ok = writeDocuments(o, *plan, store.description(), *manifest); !ok) return fail(ok.error());

    Summary summary{manifest->Files.size()};
    summary.hasStore = o.store;
    summary.packs = store.counts();
    summary.bundles = bundled;
    summary.bundleCount = manifest->Bundles.size();
    summary.channel = plan->channel;
    summary.removed = manifest->Removed.size();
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
