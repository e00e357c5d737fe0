/*
 * Carries out the path helpers and the File class with POSIX calls. Functions that answer with a
 * Status or Result check the path for a NUL first, then make the system call and let sysFail turn
 * errno into an Error, so nothing may disturb errno in between. Whole trees are removed by two
 * functions that call each other, working from open folder descriptors rather than full paths. A
 * File owns one descriptor, -1 meaning none, and passes it on when moved.
 */
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/disk_space.h"
#include "core/platform/fs.h"

namespace runegate {

namespace {

// The default for err is read at the call, before the body builds any string that could change
// errno. Callers pass err themselves when another call came in between or when no call failed.
std::unexpected<Error> sysFail(std::string_view op, std::string_view path, int err = errno) {
    // A caller may put more than a verb in op: "rename a to" with path "b" gives "rename a to b: "
    // before the reason.
    std::string prefix = std::string(op) + " " + clipped(path) + ": ";
    // A full volume or quota is one cause for every caller to recognise, whatever the call.
    if (err == ENOSPC || err == EDQUOT) return fail(Error::wrap(std::move(prefix), errDiskFull()));
    // EROFS counts as denied too: a read-only file system refuses writes whatever the permissions
    // say.
    const bool denied = err == EACCES || err == EPERM || err == EROFS;
    return fail(prefix + std::strerror(err), ErrorKind::Definite, denied ? Fault::NoAccess : Fault::FileSystem);
}

std::unexpected<Error> notRegular(std::string_view path) { return fail("open " + clipped(path) + ": not a regular file"); }

// The system reads a path up to its first NUL: "notes.txt\0x" would name notes.txt.
Status checkPath(std::string_view op, const std::string& path) {
    if (path.find('\0') != std::string::npos) return fail(std::string(op) + " " + clipped(path) + ": the path holds a NUL byte");
    return {};
}

// Times before 1970 survive the unsigned arithmetic: tv_sec -1 with tv_nsec 500000000 wraps round
// and converts back to -500000000. A FIFO or a device leaves both flags false.
FileInfo fileInfo(const struct stat& st) {
    FileInfo info;
    info.size = st.st_size;
    // Wrapping arithmetic, done in unsigned to stay defined.
    info.mtimeNs = static_cast<std::int64_t>(static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ull +
                                             static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
    info.isDir = S_ISDIR(st.st_mode);
    info.isRegular = S_ISREG(st.st_mode);
    return info;
}

bool plainName(std::string_view name) {
    // The length 2 is needed: without it the view would end at the literal's NUL and only "/"
    // would be searched for.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// A folder opened for looking up names in it, closed when destroyed.
struct OpenFolder {
    int fd;
    // A constructor can't return an Error, so a failed open leaves fd at -1 and the user must test
    // it.
    explicit OpenFolder(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~OpenFolder() {
        if (fd >= 0) ::close(fd);
    }
    // A copy would close the same number twice, and by the second time it could belong to another
    // file.
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
};

// Declared ahead because it and removeContents call each other. The pair dirFd and name decides
// what is removed; shown is only the path for error texts.
Status removeTreeAt(int dirFd, const std::string& name, const std::string& shown);

// Removes what the folder name in dirFd holds. The folder is opened without following a link,
// so a link put in its place since it was looked at fails here instead of being listed through.
Status removeContents(int dirFd, const std::string& name, const std::string& shown) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return sysFail("remove", shown);
    // Once fdopendir succeeds, the DIR owns fd and closedir closes it. When it fails, fd is still
    // this function's to close, and errno is saved first because close may overwrite it.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        return sysFail("remove", shown, err);
    }
    // Listed whole first: whether a reading goes on right while entries are removed is unspecified.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir.get())) {
        // The entry's storage may be reused by the next readdir, so names are copied. Taking ".."
        // along would lead the removal up into the parent folder.
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    Status outcome;
    for (const std::string& n : names) {
        // Looking names up from the open folder keeps the work in that folder even if a path above
        // it is renamed meanwhile. Each level of nesting holds one descriptor open until its
        // entries are done.
        auto removed = removeTreeAt(::dirfd(dir.get()), n, joinPath(shown, n));
        // outcome starts as success, so only the first failure is stored, and the remaining names
        // are still tried.
        if (!removed && outcome) outcome = removed;
    }
    return outcome;
}

// Removes name in the folder dirFd, with what it holds when it is a folder; a link is removed
// itself, never followed.
Status removeTreeAt(int dirFd, const std::string& name, const std::string& shown) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Already gone is success: another program may have removed the entry after it was listed.
        if (errno == ENOENT) return {};
        return sysFail("remove", shown);
    }
    Status outcome;
    if (S_ISDIR(st.st_mode)) outcome = removeContents(dirFd, name, shown);
    // AT_REMOVEDIR makes this act like rmdir, which takes only an empty folder, so the contents
    // have to go first.
    if (::unlinkat(dirFd, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0) return sysFail("remove", shown);
    return outcome;
}

}  // namespace

bool windowsNaming() { return false; }

bool sameFileName(std::string_view a, std::string_view b) { return a == b; }

// An empty root gives rel unchanged, so it stays relative instead of becoming "/rel". "a" and "a/"
// with "b" both give "a/b", but a leading "/" in rel is kept: "a" with "/b" gives "a//b".
std::string joinPath(std::string_view root, std::string_view rel) {
    std::string out(root);
    if (!out.empty() && out.back() != '/') out += '/';
    out += rel;
    return out;
}

Result<FileInfo> statPath(const std::string& path) {
    if (auto ok = checkPath("stat", path); !ok) return fail(ok.error());
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return sysFail("stat", path);
    return fileInfo(st);
}

// Answers stand at the same index as their names. A folder that can't be opened is no error here:
// every answer just stays empty.
std::vector<std::optional<FileInfo>> statNamesIn(const std::string& folder, std::span<const std::string_view> names) {
    std::vector<std::optional<FileInfo>> found(names.size());
    if (folder.find('\0') != std::string::npos) return found;
    // Each lookup then starts at the folder instead of walking the whole path again.
    OpenFolder dir(folder.empty() ? "." : folder);
    if (dir.fd < 0) return found;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!plainName(names[i])) continue;
        const std::string name(names[i]);
        struct stat st {};
        // Flag 0 follows links, as statPath does, so both give the same answer for a link.
        if (::fstatat(dir.fd, name.c_str(), &st, 0) == 0) found[i] = fileInfo(st);
    }
    return found;
}

Status replaceFile(const std::string& from, const std::string& to) {
    if (auto ok = checkPath("rename", from); !ok) return ok;
    if (auto ok = checkPath("rename", to); !ok) return ok;
    // rename works only within one file system; across two it fails with EXDEV, and nothing is
    // copied instead.
    if (::rename(from.c_str(), to.c_str()) != 0) return sysFail("rename " + from + " to", to);
    return {};
}

Status linkFile(const std::string& existing, const std::string& link) {
    if (auto ok = checkPath("link", existing); !ok) return ok;
    if (auto ok = checkPath("link", link); !ok) return ok;
    if (::link(existing.c_str(), link.c_str()) != 0) return sysFail("link " + existing + " as", link);
    return {};
}

// Unlike removeTree, this fails when nothing is at path.
Status removeFile(const std::string& path) {
    if (auto ok = checkPath("remove", path); !ok) return ok;
    if (::unlink(path.c_str()) != 0) return sysFail("remove", path);
    return {};
}

bool isLink(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself. A path that is missing, can't be examined or holds a NUL
    // answers false.
    return checkPath("stat", path) && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

Status removeTree(const std::string& path) {
    if (auto ok = checkPath("remove", path); !ok) return ok;
    // AT_FDCWD resolves a relative path from the current directory. Only the last part of path is
    // kept from being followed; links among the folders leading to it are followed as usual.
    return removeTreeAt(AT_FDCWD, path, path);
}

Status removeEmptyFolder(const std::string& path) {
    if (auto ok = checkPath("remove", path); !ok) return ok;
    if (::rmdir(path.c_str()) != 0) return sysFail("remove", path);  // a link fails: ENOTDIR
    return {};
}

Status makeDirs(const std::string& path) {
    if (auto ok = checkPath("mkdir", path); !ok) return ok;
    std::string partial;
    std::size_t pos = 0;
    // Each turn makes one longer prefix: "/a/b" gives "" (skipped), "/a", then "/a/b", after which
    // pos is 5, past the size of 4. An empty path makes nothing and fails at the stat below.
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        partial = path.substr(0, next);
        pos = next + 1;
        if (partial.empty()) continue;
        // EEXIST doesn't say whether a folder or a file is there, so the whole path is checked
        // after the loop. stat follows links there, so a link to a folder is accepted.
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return sysFail("mkdir", partial);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return sysFail("mkdir", path);
    // The stat succeeded and left no errno to report, so the reason is given by hand.
    if (!S_ISDIR(st.st_mode)) return sysFail("mkdir", path, ENOTDIR);
    return {};
}

File::File(File&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
    // Without this test, moving a File onto itself would close its descriptor and lose it.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

Result<File> File::open(const std::string& path, int flags, int mode) {
    if (auto ok = checkPath("open", path); !ok) return fail(ok.error());
    File f;
    f.path_ = path;
    // O_CLOEXEC is added here for every caller, so programs started later don't inherit the file.
    // mode counts only with O_CREAT, which is why the read-only openers pass 0.
    f.fd_ = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (f.fd_ < 0) return sysFail("open", path);
    return f;
}

Result<File> File::openRead(const std::string& path) { return open(path, O_RDONLY, 0); }

Result<File> File::openRegular(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer; reads of a regular file ignore it.
    auto f = open(path, O_RDONLY | O_NONBLOCK, 0);
    if (!f) return f;
    struct stat st {};
    if (::fstat(f->fd_, &st) != 0) return sysFail("open", path);
    if (!S_ISREG(st.st_mode)) return notRegular(path);
    return f;
}

// Follows a link at path and empties the file it points to; createNew is the one that refuses
// both.
Result<File> File::create(const std::string& path, int mode) { return open(path, O_RDWR | O_CREAT | O_TRUNC, mode); }

Result<File> File::createNew(const std::string& path, int mode) {
    // O_EXCL alone already refuses a link at path; O_NOFOLLOW says so twice.
    return open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

// Calls ::open directly because File::open would already have turned errno into an Error, and
// ENXIO has to be told apart here.
Result<File> File::openAppend(const std::string& path, int mode) {
    if (auto ok = checkPath("open", path); !ok) return fail(ok.error());
    File f;
    f.path_ = path;
    // Without O_NONBLOCK, opening a FIFO waits for a reader; with it, a FIFO without one fails
    // with ENXIO, and one with a reader is refused below, as is a device.
    f.fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (f.fd_ < 0) return errno == ENXIO ? notRegular(path) : sysFail("open", path);
    struct stat st {};
    if (::fstat(f.fd_, &st) != 0) return sysFail("open", path);
    if (!S_ISREG(st.st_mode)) return notRegular(path);
    return f;
}

Result<File> File::openUpdate(const std::string& path, int mode) {
    // No O_TRUNC: existing bytes stay and are overwritten from the start, so a shorter new content
    // needs truncate to drop the old tail.
    auto f = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, mode);
    if (!f) return f;
    struct stat st {};
    if (::fstat(f->fd_, &st) != 0) return sysFail("open", path);
    if (!S_ISREG(st.st_mode)) return notRegular(path);
    return f;
}

Status File::truncate(std::int64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return sysFail("truncate", path_);
    return {};
}

// May return fewer bytes than asked for; 0 for a non-empty buffer means the end of the file. A
// read interrupted by a signal before any byte came is simply repeated.
Result<std::size_t> File::read(std::span<char> buffer) {
    for (;;) {
        ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return sysFail("read", path_);
    }
}

Status File::seek(std::int64_t offset) {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return sysFail("seek", path_);
    return {};
}

Status File::write(std::span<const char> data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return sysFail("write", path_);
        }
        // The system may take only part: if 4 of 10 bytes were written, the next turn offers the
        // other 6. After a failure, the parts already written stay in the file.
        data = data.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

Result<std::size_t> File::readAt(std::int64_t offset, std::span<char> buffer) {
    for (;;) {
        ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return sysFail("read", path_);
    }
}

// Not for a File from openAppend: on Linux, pwrite on an O_APPEND descriptor appends whatever the
// offset.
Status File::writeAt(std::int64_t offset, std::span<const char> data) {
    while (!data.empty()) {
        ssize_t n = ::pwrite(fd_, data.data(), data.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return sysFail("write", path_);
        }
        data = data.subspan(static_cast<std::size_t>(n));
        // Must advance together with data, as pwrite doesn't move the position: 60 of 100 bytes
        // taken at 1000 leaves 40 for 1060.
        offset += n;
    }
    return {};
}

Status File::flush() {
    if (::fsync(fd_) != 0) return sysFail("flush", path_);
    return {};
}

Status File::close() {
    int fd = fd_;
    // Cleared before closing, so that neither the destructor nor a second close can close the
    // number again, even when this one fails. A second call does nothing and succeeds.
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) return sysFail("close", path_);
    return {};
}

}  // namespace runegate
