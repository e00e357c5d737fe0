#pragma once
// A big file's pack as an update folder holds it (core/store/pack_index.h): its gzip copy made
// of one member per chunk, and its pack index.

#include <string>
#include <vector>

#include "core/store/chunker.h"
#include "core/store/pack_index.h"

namespace runegate::testing {

struct Pack {
    std::string gz;     // files/<path>.gz
    std::string index;  // packs/<h0h1>/<h>
    std::vector<PackChunk> chunks;
};

// content cut with p, each chunk one gzip member made by zlib at level.
Pack makePack(const std::string& content, const ChunkParams& p = {}, int level = 6);

}  // namespace runegate::testing
