#pragma once
// What every way of getting a game file stands on: the transport and the run's file
// addresses, the placer, the staging folder's room, and the packs as the manifest announces
// them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/documents/manifest.h"
#include "core/engine/fetch/copy_address.h"
#include "core/engine/fetch/connection_share.h"
#include "core/engine/placing/chunk_staging.h"
#include "core/engine/placing/placer.h"
#include "core/engine/transport/transport.h"
#include "core/store/store_description.h"
#include "core/store/store_hash.h"

namespace runegate {

struct FetchTools {
    const Transport& transport;
    std::shared_ptr<AddressList> sources;  // the files' addresses of the run
    Placer& placer;
    StagingRoom& staging;
    // The update folder's packs; none when the manifest announces none or a form this engine
    // can't read.
    std::optional<StoreDescription> store;
    // Where the copies lie (copy_address.h).
    CopyLayout layout;

    // Where the local copies that packs are patched from lie: empty, the placer's root; for
    // the next version's pre-download, the game folder, only ever read.
    std::string seedRoot;

    std::string localCopy(const std::string& rel) const {
        return joinPath(seedRoot.empty() ? placer.root() : seedRoot, rel);
    }

    // The run's connections that no worker holds, for a big file's pieces; none when absent.
    ConnectionShare* connections = nullptr;

    // Whether the entry's gzip copy is a pack: a big file of a folder with packs.
    bool packed(const FileEntry& entry) const {
        return store && entry.Size >= store->threshold && isStoreHash(entry.Hash);
    }
    // The most gzip members the entry's copy has: one per chunk of a pack, at most one per
    // smallest chunk.
    std::int64_t membersOf(const FileEntry& entry) const {
        return packed(entry) ? entry.Size / static_cast<std::int64_t>(store->params.min) + 1 : 1;
    }
};

}  // namespace runegate
