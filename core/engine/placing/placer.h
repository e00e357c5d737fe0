#pragma once
// The last steps of every download of a game file, whichever way its bytes came: the
// content into a new temporary file beside the target, checked against the entry's size and
// hash as it is written (stopped as soon as it passes the size), one rename into place, and
// the file noted in the cache. The temporary file is gone on every failure, and noted before it
// is made (temporary_notes.h), so that one a kill leaves goes with the next run.

#include <cstdint>
#include <string>

#include "core/documents/manifest.h"
#include "core/engine/placing/file_in_use.h"
#include "core/engine/placing/local_cache.h"
#include "core/engine/placing/temporary_notes.h"
#include "core/platform/fs.h"
#include "core/platform/reader.h"

namespace runegate {

class Placer {
public:
    Placer(const std::string& root, LocalCache& cache, TemporaryNotes& temporaries)
        : root_(root), cache_(cache), temporaries_(temporaries) {}

    const std::string& root() const { return root_; }
    // Makes the folders that the file at rel goes in.
    Status makeFolderFor(const std::string& rel) const;
    // content into place at rel (errFileInUse when the rename fails). readFrom, when content
    // is read from a file (the local copy a patch takes chunks from), is closed before the
    // rename: Windows won't replace a file that is open.
    Status placeFile(Reader& content, const std::string& rel, const FileEntry& entry, File* readFrom = nullptr);
    // A gzip copy of at most `members` members (a pack has one per chunk), inflated into place.
    Status placeGzip(Reader& compressed, const std::string& rel, const FileEntry& entry, std::int64_t members = 1);

    // A file written and verified elsewhere on the game folder's volume (a big file written in
    // pieces in the staging folder), renamed into place at rel (errFileInUse when that fails).
    Status placeWritten(const std::string& from, const std::string& rel, const FileEntry& entry);

private:
    void notePlaced(const std::string& rel, const std::string& hash);

    const std::string& root_;
    LocalCache& cache_;
    TemporaryNotes& temporaries_;
};

}  // namespace runegate
