// The last steps of every download of a game file, whichever way its bytes came: the
// content into a temporary file beside the target, checked, and one rename into place.

#include "core/engine/engine.h"
#include "core/engine/side_files.h"
#include "core/engine/whole_file_verify.h"
#include "core/platform/fs.h"

namespace runegate {

namespace {

constexpr const char* corrupted = "downloaded file is corrupted";

// A new, empty temporary file. What an interrupted run left there goes first; anything that
// appears there meanwhile (a link planted by another user of the folder) makes this fail
// rather than be written through.
Result<File> createTemp(const std::string& temp) {
    (void)removeFile(temp);
    return File::createNew(temp, 0666);
}

}  // namespace

Status Engine::makeFolderFor(const std::string& rel) {
    auto slash = rel.rfind('/');
    return makeDirs(slash == std::string::npos ? Root : joinPath(Root, rel.substr(0, slash)));
}

Status Engine::placeFile(Reader& content, const std::string& rel, const FileEntry& entry) {
    std::string target = joinPath(Root, rel);
    std::string temp = tempPathFor(target);
    auto file = createTemp(temp);
    if (!file) return fail(file.error());

    auto outcome = copyVerified(content, *file, entry.Size, entry.Hash, corrupted);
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

}  // namespace runegate
