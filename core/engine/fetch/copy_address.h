#pragma once
// Where each copy that the engine fetches lies in the update folder, decided here alone: a
// copy named by its own hash (copies/<c0c1>/<c>, the manifest's "c") when the manifest names
// one, else in a folder without files/ a small file's member in its bundle, else the old
// layout's files/<path>.gz with the version in the query. Only the last can go stale in a
// cache that leaves the query out of its key.

#include <cstdint>
#include <string>
#include <vector>

#include "core/documents/manifest.h"
#include "core/engine/transport/transport.h"

namespace runegate {

// What of the manifest decides where copies lie.
struct CopyLayout {
    std::vector<std::string> bundles;  // the manifest's bundles
    bool copiesOnly = false;           // "layout":"copies": no files/
};

struct CopyAddress {
    std::string reference;    // relative to the update folder
    std::string query;        // "?h=…" for files/; none for an address that names its bytes
    std::int64_t offset = 0;  // where the copy begins in the object
    bool slice = false;       // the copy is part of a bigger object (a bundle) of unknown length

    // The request for bytes first to last (included) of a copy of gzSize bytes: no range for
    // the whole of an object of its own.
    Request request(std::int64_t first, std::int64_t last, std::int64_t gzSize) const;
};

// The copy of the game file at rel (the entry's usable path).
CopyAddress copyAddress(const CopyLayout& layout, const std::string& rel, const FileEntry& entry);

// The launcher's copy.
CopyAddress launcherAddress(const UpdaterInfo& updater);

// The pack index of a big file: named by the copy it describes when there is one, since the
// index changes with the copy's bytes (another level, other pack settings) and the file's own
// hash does not.
std::string packIndexAddress(const FileEntry& entry);

}  // namespace runegate
