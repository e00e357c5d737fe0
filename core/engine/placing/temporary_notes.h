#pragma once
// The download temporaries a run makes, each noted before it is made, in the staging folder
// (Runegate.chunks/temporaries: one canonical relative path a line, appended). A run killed in a
// download leaves its temporary behind; the next run removes every noted one, whatever its
// manifest names, without looking through the game folder: when it starts (what a killed run
// left) and when its downloads end (what it could not remove itself).

#include <mutex>
#include <optional>
#include <string>

#include "core/platform/fs.h"

namespace runegate {

class TemporaryNotes {
public:
    explicit TemporaryNotes(std::string root) : root_(std::move(root)) {}

    // Notes that the temporary of the file at rel (canonical) is about to be made: a line for
    // each attempt (a set of the paths noted cost more memory than the notes of a big folder
    // take on disk, and the sweep removes a temporary once however often it is named). A note
    // that can't be written leaves that one temporary to its own removal. Safe from several
    // threads.
    void note(const std::string& rel);
    // Removes the noted temporaries (only "*.rgt-tmp" beside canonical paths that are not the
    // launcher's own), then the notes. Only while no download runs.
    void sweep();

private:
    std::mutex mu_;
    const std::string root_;
    std::optional<File> notes_;  // open for appending once a note is written
};

}  // namespace runegate
