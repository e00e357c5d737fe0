#pragma once
// The chunks of one file that come from the staging folder or the store, loaded by helper
// threads several at once, started in the order the file needs them and handed out in that
// order. At most helpers + 2 chunks are loaded or loading and not yet handed out (every helper
// busy, and two ready for the writer), so the memory held stays bounded however long the file. Loading includes inflating and checking a chunk,
// so that work runs on the helpers, beside the thread that writes and hashes the file.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/error.h"
#include "core/store/chunk_index.h"

namespace runegate {

class ChunkPrefetch {
public:
    using LoadFn = std::function<Result<std::string>(const ChunkRef&)>;

    // With no helpers, each chunk is loaded on the caller's thread when next asks for it,
    // one after another in order.
    ChunkPrefetch(LoadFn load, std::vector<ChunkRef> wanted, unsigned helpers);
    // Starts no more loads and waits for those under way.
    ~ChunkPrefetch();

    ChunkPrefetch(const ChunkPrefetch&) = delete;
    ChunkPrefetch& operator=(const ChunkPrefetch&) = delete;

    // The next wanted chunk's bytes, or why it could not be loaded. Called at most once per
    // wanted chunk.
    Result<std::string> next();

private:
    void help();

    LoadFn load_;
    std::vector<ChunkRef> wanted_;
    std::size_t ahead_;  // chunks loaded or loading and not yet handed out, at most

    std::mutex mu_;
    std::condition_variable changed_;
    std::size_t started_ = 0;  // loads begun, in order
    std::size_t taken_ = 0;    // chunks handed out by next
    std::map<std::size_t, Result<std::string>> ready_;
    bool stopping_ = false;  // no more loads: the prefetch ends, or a load failed
    std::vector<std::jthread> helpers_;  // last, so that they are joined before the rest goes
};

}  // namespace runegate
