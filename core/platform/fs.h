#pragma once
// File system helpers. Paths are UTF-8 text; conversion to the platform's own form (UTF-16
// on Windows, never the ANSI code page) happens only inside the implementations
// fs_posix.cpp and fs_windows.cpp. Error texts follow "<operation> <path>: <reason>", the
// path clipped. Every function refuses a path that holds a NUL byte: the system would read
// it as a shorter path, naming another file. On Windows, long absolute paths are handed to
// the system in the "\\?\" form, so paths past 260 characters work.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/error.h"
#include "core/platform/reader.h"

namespace runegate {

class File;

// root joined with a "/"-separated relative path, using the platform's separator.
std::string joinPath(std::string_view root, std::string_view rel);

// Whether this platform's file systems alias names as Windows does: letter case, a trailing
// dot or blank, device names such as CON.
bool windowsNaming();

// Whether two relative paths name the same file here: the same bytes, or on Windows the
// same name as the system compares names, letter case ignored.
bool sameFileName(std::string_view a, std::string_view b);

struct FileInfo {
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;  // nanoseconds since 1970-01-01 00:00:00 UTC
    bool isDir = false;
    // A regular file, links followed: the only kind whose bytes are ever read as a file's own
    // (a FIFO or a device could hold a reader for ever).
    bool isRegular = false;
};

// Attributes of the file at path, following links.
Result<FileInfo> statPath(const std::string& path);

// Attributes of the files with these names in one folder, asked in one go: on Linux relative
// to the folder held open, on Windows from one reading of the whole folder (which shows a file
// that another program is writing as it was when last closed). An answer is left empty
// wherever it might differ from statPath(joinPath(folder, name)): a name that is missing or
// can't be read, one that is not a plain name in that folder (empty, ".", "..", a "/" or NUL
// in it), and on Windows a link (statPath follows it), a name whose letter case differs from
// the one on disk, or one the system would read otherwise ("\\", ":", "*", "?", a trailing dot
// or blank).
// The caller asks statPath for those. Device names such as CON are the caller's to refuse.
std::vector<std::optional<FileInfo>> statNamesIn(const std::string& folder, std::span<const std::string_view> names);

// Moves from over to, replacing an existing file there in one step.
Status replaceFile(const std::string& from, const std::string& to);
// Writes bytes to path + ".tmp" (created anew, never through a link) and renames that over
// path: a reader sees the old file or the new one, never a mix. The temporary file is
// removed again when anything fails.
Status writeFileAtomically(const std::string& path, std::string_view bytes);
// The same with the bytes written by fill, in as many writes as it likes: for a file too big
// to be held whole in memory first.
Status writeFileAtomically(const std::string& path, const std::function<Status(File&)>& fill);
// The same, with the temporary file flushed to disk before the rename, so that a crash or a
// power cut right after leaves the old file or the whole new one, never an empty one: for
// state that must not be lost (the trust file).
Status writeFileDurably(const std::string& path, std::string_view bytes);
// Gives the file at existing a second name, link (a hard link: one file, its bytes stored once);
// fails when anything is at link already, or where the file system has no such links.
Status linkFile(const std::string& existing, const std::string& link);
// Removes the file, or a link (of any kind) itself, never what a link points to.
Status removeFile(const std::string& path);
// Whether path is a link of any kind (a symbolic link, a junction or another reparse point),
// the link itself looked at.
bool isLink(const std::string& path);
// Removes path with everything under it, never following a link: a link at path or anywhere
// below is removed itself, never what it points to. Nothing at path is fine; the first failure
// is answered after the rest has been tried.
Status removeTree(const std::string& path);
// Removes the folder at path when it holds nothing; one that holds anything, or a link (a
// junction too), is left as it is and fails.
Status removeEmptyFolder(const std::string& path);
// Creates the folder and every missing ancestor; an existing folder is fine.
Status makeDirs(const std::string& path);

// An open file, closed when destroyed. Reads and writes go straight to the system.
class File : public Reader {
public:
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File() override;

    static Result<File> openRead(const std::string& path);
    // Opens for reading only a regular file, as the open handle shows it, so that nothing can be
    // swapped in after a look; a folder, a FIFO (never waited on) or a device fails.
    static Result<File> openRegular(const std::string& path);
    // Opens for reading and writing, creating or truncating; mode applies where the file
    // system has permissions (octal, e.g. 0644).
    static Result<File> create(const std::string& path, int mode);
    // Creates a new file for reading and writing; fails when anything is already at path,
    // a link included (never followed): for temporary files in a folder others may write.
    static Result<File> createNew(const std::string& path, int mode);
    // Opens for appending, creating the file when absent; every write lands whole at the end,
    // whoever else appends. Never through a link: a link at path fails (Linux) or is written
    // itself (Windows), so a planted link can't aim a log at another file. Anything but a
    // regular file (a FIFO, never waited on, or a device) fails.
    static Result<File> openAppend(const std::string& path, int mode);

    // Opens a regular file for reading and writing at its start, creating it when absent;
    // never through a link, and anything but a regular file (a FIFO, never waited on) fails:
    // for a launcher file in a folder others may write that a later run reads again.
    static Result<File> openUpdate(const std::string& path, int mode);

    Result<std::size_t> read(std::span<char> buffer) override;
    Status write(std::span<const char> data);
    // At offset, leaving the position alone: several threads may read and write one open
    // file at once, each at its own place.
    Result<std::size_t> readAt(std::int64_t offset, std::span<char> buffer);
    Status writeAt(std::int64_t offset, std::span<const char> data);
    // Cuts the file to size bytes (a file opened for writing); the position is left as it was.
    Status truncate(std::int64_t size);
    // Moves to offset bytes from the start; the next read or write begins there.
    Status seek(std::int64_t offset);
    // Waits until what was written is on the disk.
    Status flush();
    // Closes now, reporting the system's error; the destructor closes silently otherwise.
    Status close();

private:
    std::string path_;
#ifdef _WIN32
    static Result<File> open(const std::string& path, unsigned long access, unsigned long disposition);
    void* handle_ = nullptr;
#else
    static Result<File> open(const std::string& path, int flags, int mode);
    int fd_ = -1;
#endif
};

}  // namespace runegate
