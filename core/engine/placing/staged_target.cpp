#include "core/engine/placing/staged_target.h"

#include "core/engine/placing/chunk_staging.h"
#include "core/engine/placing/side_files.h"
#include "core/paths/paths.h"
#include "core/platform/fs.h"
#include "core/platform/read_all.h"

namespace runegate {

namespace {

constexpr const char* noteName = "target";
constexpr std::int64_t noteBound = 64 * 1024;  // far past any path a file system takes

}  // namespace

Status noteTarget(const std::string& root, const std::string& fileHash, const std::string& rel) {
    const std::string folder = joinPath(joinPath(root, stagingFolderName), fileHash);
    if (auto ok = makeDirs(folder); !ok) return ok;
    // Written in place, without a rename of its own: a note cut short by a kill names at most
    // another "*.rgt-tmp", which only the launcher ever writes.
    const std::string path = joinPath(folder, noteName);
    (void)removeFile(path);
    auto note = File::createNew(path, 0644);
    if (!note) return fail(note.error());
    return note->write(rel);
}

void removeNotedTemporary(const std::string& root, const std::string& versionFolder) {
    // The note may have been replaced by anything: a FIFO or a device is never read.
    auto note = File::openRegular(joinPath(versionFolder, noteName));
    if (!note) return;
    auto text = readAll(*note, noteBound, Error("too long"));
    if (!text) return;
    auto rel = CleanRel(*text);
    if (!rel || *rel != *text || isLauncherFile(*rel, windowsNaming())) return;
    (void)removeFile(tempPathFor(joinPath(root, *rel)));
}

}  // namespace runegate
