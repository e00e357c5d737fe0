#include "core/engine/placing/temporary_notes.h"

#include "core/engine/placing/chunk_staging.h"
#include "core/engine/placing/side_files.h"
#include "core/paths/paths.h"
#include "core/platform/read_all.h"

namespace runegate {

namespace {

constexpr const char* notesName = "temporaries";
// Far past the notes of any run: a million paths of 64 bytes.
constexpr std::int64_t notesBound = std::int64_t{64} << 20;

std::string notesPath(const std::string& root) { return joinPath(joinPath(root, stagingFolderName), notesName); }

// Removes the temporary of the file that line names, if line is a canonical path that may be a
// game file: whatever the notes hold (they may have been written by anyone who can write the
// folder), nothing but a download temporary is ever removed.
void removeTemporaryOf(const std::string& root, std::string_view line) {
    auto rel = CleanRel(line);
    if (!rel || *rel != line || isLauncherFile(*rel, windowsNaming())) return;
    (void)removeFile(tempPathFor(joinPath(root, *rel)));
}

}  // namespace

void TemporaryNotes::note(const std::string& rel) {
    std::lock_guard lock(mu_);
    if (!notes_) {
        if (!makeDirs(joinPath(root_, stagingFolderName))) return;
        auto opened = File::openAppend(notesPath(root_), 0644);
        if (!opened) return;
        notes_ = std::move(*opened);
    }
    const std::string line = rel + "\n";  // a canonical path holds no line end
    (void)notes_->write(line);
}

void TemporaryNotes::sweep() {
    std::lock_guard lock(mu_);
    notes_.reset();
    const std::string path = notesPath(root_);
    if (auto notes = File::openRegular(path)) {
        if (auto text = readAll(*notes, notesBound, Error("too long"))) {
            std::string_view rest = *text;
            for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1))
                removeTemporaryOf(root_, rest.substr(0, end));
        }
    }
    (void)removeFile(path);
}

}  // namespace runegate
