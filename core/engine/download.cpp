#include "core/engine/count_reader.h"
#include "core/engine/engine.h"
#include "core/engine/gzip_bound.h"
#include "core/engine/throttled_reader.h"
#include "core/paths/url.h"
#include "core/platform/fs.h"
#include "core/platform/gunzip.h"

namespace runegate {

namespace {

constexpr const char* corrupted = "downloaded file is corrupted";

}  // namespace

const Error& errFileInUse() {
    static const Error e("a game file is in use - close Lineage II and press Full Check", ErrorKind::Final);
    return e;
}

Status Engine::download(const Context& ctx, const std::string& rel, const ByteCountFn& onBytes, const FileEntry& entry,
                        const ByteCountFn& onPlan) {
    // Both ways write the temporary file beside the target.
    if (auto ok = makeFolderFor(rel); !ok) return ok;
    auto chunked = downloadChunked(ctx, rel, onBytes, onPlan, entry);
    if (!chunked) return fail(chunked.error());
    if (*chunked == StoreWay::Placed) return {};
    if (Store && onPlan) onPlan(entry.GzSize);  // the gzip copy after all: its size is the total again
    // The query names the version, so that no cache on the way serves an older copy.
    auto slot = requestSlots.take(ctx);  // held until the copy is done: the request is in flight until then
    if (!slot) return fail(slot.error());
    auto response = getFrom(ctx, fileAddresses(), "files/" + rel + ".gz", versionQuery(entry.Hash),
                            std::chrono::seconds(0), idleLimit, /*stored=*/true);
    if (!response) return fail(response.error());
    ThrottledReader capped(*response->response.body, downloadRate, ctx);
    countReader counted(capped, onBytes);
    BoundReader bounded(counted, gzipBound(entry.Size), corrupted);
    auto gz = openGunzip(bounded);
    if (!gz) return fail(gz.error());

    return placeFile(**gz, rel, entry);
}

void Engine::notePlaced(const std::string& rel, const std::string& hash) {
    auto info = statPath(joinPath(Root, rel));
    if (!info) return;
    std::lock_guard lock(cacheMu);
    cache[rel] = cacheEntry{info->size, info->mtimeNs, hash};
}

}  // namespace runegate
