#pragma once
// What every way of getting a game file stands on: the transport and the run's file
// addresses, the placer, the staging folder's room, and the packs as the manifest announces
// them.

#include <cstdint>
#include <memory>
#include <optional>

#include "core/documents/manifest.h"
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
