// FolderLock with LockFileEx. The lock covers one byte far past the end of the file, so the
// holder's process id at its start stays readable by others; the system drops the lock when
// the handle closes, and closes every handle of a process that ends, however it ends. The
// handle is not inheritable, so the game started by the launcher never keeps the folder locked.

#include <windows.h>

#include <utility>

#include "core/platform/folder_lock.h"
#include "core/platform/fs.h"
#include "core/platform/utf16.h"

namespace runegate {

namespace {

constexpr DWORD lockOffsetHigh = 1;  // the locked byte sits at 4 GiB

std::unexpected<Error> lockFail(const std::string& path, DWORD code) {
    return fail("lock " + path + ": " + windowsErrorText(code));
}

}  // namespace

FolderLock::FolderLock(FolderLock&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
}

FolderLock::~FolderLock() { release(); }

bool FolderLock::held() const { return handle_ != nullptr; }

void FolderLock::release() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
}

Result<FolderLock> FolderLock::tryAcquire(const std::string& gameFolder) {
    const std::string path = joinPath(gameFolder, lockFileName);
    if (path.find('\0') != std::string::npos) return lockFail(path, ERROR_INVALID_NAME);
    // Others may read (the holder's id) and write, never delete: a lock file removed while
    // held would let the next run lock a new file of the same name. FILE_FLAG_OPEN_REPARSE_POINT
    // opens a planted link itself rather than what it points to; it is refused below.
    HANDLE h = CreateFileW(u16(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lockFail(path, GetLastError());
    FolderLock lock;
    lock.handle_ = h;

    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return lockFail(path, GetLastError());
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        return fail("lock " + path + ": not a regular file");

    OVERLAPPED at{};
    at.OffsetHigh = lockOffsetHigh;
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        DWORD code = GetLastError();
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
            return fail(Error::wrap(gameFolder + ": ", errFolderLocked()));
        return lockFail(path, code);
    }
    if (auto ok = lock.recordHolder(); !ok) return fail(ok.error());
    return lock;
}

Status FolderLock::recordHolder() {
    const std::string text = std::to_string(GetCurrentProcessId()) + "\n";
    LARGE_INTEGER start{};
    DWORD written = 0;
    if (!SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN) ||
        !WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size() || !SetEndOfFile(handle_))
        return fail("record lock holder: " + windowsErrorText(GetLastError()));
    return {};
}

}  // namespace runegate
