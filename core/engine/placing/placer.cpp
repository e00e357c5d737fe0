/*
 * Writes content to a temporary file beside its target, checks it, renames it over the target and
 * records the result in the cache. placeGzip limits the compressed side and inflates into
 * placeFile, while placeWritten goes straight to the rename and checks no hash itself. None of
 * these makes folders, so makeFolderFor has to come first.
 */
#include "core/engine/placing/placer.h"

#include "core/engine/placing/gzip_bound.h"
#include "core/engine/placing/side_files.h"
#include "core/engine/placing/whole_file_verify.h"
#include "core/platform/gunzip.h"

namespace runegate {

namespace {

// A new, empty temporary file. What an interrupted run left there goes first; anything that
// appears there meanwhile (a link planted by another user of the folder) makes this fail
// rather than be written through.
Result<File> createTemp(const std::string& temp) {
    (void)removeFile(temp);
    return File::createNew(temp, 0666);
}

}  // namespace

const Error& errFileInUse() {
    static const Error e("a game file is in use - close Lineage II and press Full Check", ErrorKind::Final,
                         Fault::FileInUse);
    return e;
}

Status Placer::makeFolderFor(const std::string& rel) const {
    auto slash = rel.rfind('/');
    // A rel without a slash needs just root_; system/a.ini needs root_/system.
    return makeDirs(slash == std::string::npos ? root_ : joinPath(root_, rel.substr(0, slash)));
}

Status Placer::placeFile(Reader& content, const std::string& rel, const FileEntry& entry, File* readFrom) {
    const std::string target = joinPath(root_, rel);
    const std::string temp = tempPathFor(target);
    temporaries_.note(rel);
    auto file = createTemp(temp);
    if (!file) return fail(file.error());

    auto outcome = copyVerified(content, *file, entry.Size, entry.Hash, std::string(corruptedFile));
    if (readFrom) *readFrom = File();
    if (!outcome) {
        (void)removeFile(temp);
        return outcome;
    }
    if (!replaceFile(temp, target)) {
        (void)removeFile(temp);
        return fail(errFileInUse());
    }
    notePlaced(rel, entry.Hash);
    return {};
}

Status Placer::placeGzip(Reader& compressed, const std::string& rel, const FileEntry& entry, std::int64_t members) {
    // The limit sits below the gunzip, so it counts compressed bytes: for 16384 bytes in one
    // member it is 16384 + 2 * 5 + 64 + 1048576 = 1065034.
    BoundReader bounded(compressed, gzipBound(entry.Size, members), std::string(corruptedFile));
    auto gz = openGunzip(bounded);
    if (!gz) return fail(gz.error());
    return placeFile(**gz, rel, entry);
}

Status Placer::placeWritten(const std::string& from, const std::string& rel, const FileEntry& entry) {
    if (!replaceFile(from, joinPath(root_, rel))) return fail(errFileInUse());
    notePlaced(rel, entry.Hash);
    return {};
}

void Placer::notePlaced(const std::string& rel, const std::string& hash) {
    // Looked up after the rename, so the size and time recorded are those of the file in place;
    // when the lookup fails, the placing still succeeds without a new cache entry.
    auto info = statPath(joinPath(root_, rel));
    if (info) cache_.notePlaced(rel, *info, hash);
}

}  // namespace runegate
