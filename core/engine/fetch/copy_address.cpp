/*
 * Maps manifest entries to addresses relative to the update folder, and an address with a byte
 * span to a transport request. An entry's own copy hash is tried first, then its bundle, and last
 * the path under files/. Spans count from the start of the copy, so the address's offset is added
 * here and callers need not know about bundles.
 */
#include "core/engine/fetch/copy_address.h"

#include "core/engine/fetch/bundle_runs.h"
#include "core/paths/url.h"
#include "core/store/pack_index.h"
#include "core/store/store_hash.h"

namespace runegate {

namespace {

constexpr std::string_view copiesFolder = "copies";

}  // namespace

Request CopyAddress::request(std::int64_t first, std::int64_t last, std::int64_t gzSize) const {
    Request request{reference, query};
    request.download = true;
    // A slice carries a range even for its whole length, since its object goes on around it: a
    // 100-byte copy at offset 500 asks for bytes 500 to 599. Bytes 0 to 99 of a 100-byte object of
    // its own need no range.
    if (slice || first > 0 || last < gzSize - 1) {
        request.range = ByteRange{offset + first, offset + last};
        if (!slice) request.objectSize = gzSize;
    }
    return request;
}

CopyAddress copyAddress(const CopyLayout& layout, const std::string& rel, const FileEntry& entry) {
    if (isStoreHash(entry.Copy)) return {shardedPath(copiesFolder, entry.Copy), ""};
    if (layout.copiesOnly && inUsableBundle(entry, layout.bundles)) {
        const std::string& bundle = layout.bundles[static_cast<std::size_t>(entry.Bundle)];
        return {shardedPath("bundles", bundle), "", entry.BundleOffset, true};
    }
    // The query names the version, so that a cache keyed on the whole address can't serve an
    // older copy.
    return {"files/" + rel + ".gz", versionQuery(entry.Hash)};
}

CopyAddress launcherAddress(const UpdaterInfo& updater) {
    if (isStoreHash(updater.Copy)) return {shardedPath(copiesFolder, updater.Copy), ""};
    return {"Runegate.exe", versionQuery(updater.Hash)};
}

std::string packIndexAddress(const FileEntry& entry) {
    return packIndexPath(isStoreHash(entry.Copy) ? entry.Copy : entry.Hash);
}

}  // namespace runegate
