#pragma once
// The compressed bytes of a big file's gzip copy as they arrive, kept in the staging folder
// (Runegate.chunks/<file hash>/gzip) so that a retry, or the next run after a kill or a lost
// network, goes on after the last whole gzip member that arrived instead of from the start.
// The copy is a pack (a member per chunk), so what a cut costs is the member it cut.
// Staging stops quietly when the staging folder has no room or a write fails: the download
// goes on, only less of it can be resumed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/engine/placing/chunk_staging.h"
#include "core/platform/fs.h"
#include "core/platform/reader.h"

namespace runegate {

class StagedGzip {
public:
    StagedGzip(const std::string& root, const std::string& fileHash, StagingRoom& room);

    // Where the download can go on: the end of the last whole member staged, with what lies
    // after it dropped; 0 when nothing usable is staged (or nothing can be).
    std::int64_t resumeAt();
    // Drops what is staged: the copy arrives from its first byte.
    void restart();
    // The staged bytes up to resumeAt(), read once and before anything is appended.
    Reader& prefix() { return prefix_; }
    // Appends bytes that arrived after those staged, while there is room.
    void append(std::span<const char> bytes);
    // Removes this file version's staged bytes, chunks included, once the file is in place.
    void clear();

private:
    // The staged bytes [0, size_) of file_, read in order.
    class Prefix : public Reader {
    public:
        explicit Prefix(StagedGzip& owner) : owner_(owner) {}
        Result<std::size_t> read(std::span<char> buffer) override;

    private:
        StagedGzip& owner_;
        std::int64_t read_ = 0;
    };

    void stop();

    std::string root_;    // the staging folder
    std::string folder_;  // this file version's part of it
    std::string path_;
    StagingRoom& room_;
    std::optional<File> file_;  // none once staging has stopped
    std::int64_t size_ = 0;     // bytes staged
    Prefix prefix_{*this};
};

}  // namespace runegate
