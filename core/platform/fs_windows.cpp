#include <windows.h>

#include <algorithm>

#include "core/platform/fs.h"
#include "core/platform/utf16.h"

namespace runegate {

namespace {

std::unexpected<Error> sysFail(std::string_view op, const std::string& path, DWORD code = GetLastError()) {
    return fail(std::string(op) + " " + path + ": " + windowsErrorText(code));
}

std::int64_t unixNanos(FILETIME ft) {
    // FILETIME counts 100 ns ticks since 1601-01-01; wrapping arithmetic as for any other time.
    std::uint64_t ticks = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<std::int64_t>((ticks - 116444736000000000ull) * 100ull);
}

}  // namespace

std::string joinPath(std::string_view root, std::string_view rel) {
    std::string out(root);
    if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
    for (char c : rel) out += (c == '/') ? '\\' : c;
    return out;
}

Result<FileInfo> statPath(const std::string& path) {
    std::wstring wpath = u16(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wpath.c_str(), GetFileExInfoStandard, &data)) return sysFail("stat", path);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link: ask about its target, as a stat that follows links does.
        HANDLE h = CreateFileW(wpath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return sysFail("stat", path);
        BY_HANDLE_FILE_INFORMATION bh{};
        BOOL ok = GetFileInformationByHandle(h, &bh);
        DWORD code = GetLastError();
        CloseHandle(h);
        if (!ok) return sysFail("stat", path, code);
        data.dwFileAttributes = bh.dwFileAttributes;
        data.ftLastWriteTime = bh.ftLastWriteTime;
        data.nFileSizeHigh = bh.nFileSizeHigh;
        data.nFileSizeLow = bh.nFileSizeLow;
    }
    FileInfo info;
    info.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    info.mtimeNs = unixNanos(data.ftLastWriteTime);
    info.isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return info;
}

Status replaceFile(const std::string& from, const std::string& to) {
    if (!MoveFileExW(u16(from).c_str(), u16(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return sysFail("rename " + from + " to", to);
    return {};
}

Status removeFile(const std::string& path) {
    if (!DeleteFileW(u16(path).c_str())) return sysFail("remove", path);
    return {};
}

Status makeDirs(const std::string& path) {
    std::wstring wpath = u16(path);
    for (std::size_t i = 0; i <= wpath.size(); ++i) {
        if (i < wpath.size() && wpath[i] != L'\\' && wpath[i] != L'/') continue;
        std::wstring partial = wpath.substr(0, i);
        // Skip the empty root, drive letters ("C:") and the server part of UNC names.
        if (partial.empty() || partial.back() == L':' || partial.back() == L'\\' || partial.back() == L'/') continue;
        if (!CreateDirectoryW(partial.c_str(), nullptr)) {
            DWORD code = GetLastError();
            if (code != ERROR_ALREADY_EXISTS && code != ERROR_ACCESS_DENIED) return sysFail("mkdir", u8(partial), code);
        }
    }
    DWORD attrs = GetFileAttributesW(wpath.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return sysFail("mkdir", path);
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) return sysFail("mkdir", path, ERROR_DIRECTORY);
    return {};
}

File::File(File&& other) noexcept : path_(std::move(other.path_)), handle_(other.handle_) { other.handle_ = nullptr; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (handle_) CloseHandle(handle_);
        path_ = std::move(other.path_);
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

File::~File() {
    if (handle_) CloseHandle(handle_);
}

// Files are shared for reading, writing and deletion, so that a file this program has open
// never stops another process (or a rename of ours) from replacing it.
static constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Result<File> File::openRead(const std::string& path) {
    HANDLE h = CreateFileW(u16(path).c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return sysFail("open", path);
    File f;
    f.path_ = path;
    f.handle_ = h;
    return f;
}

Result<File> File::create(const std::string& path, int /*mode: no permission bits on Windows*/) {
    HANDLE h = CreateFileW(u16(path).c_str(), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return sysFail("open", path);
    File f;
    f.path_ = path;
    f.handle_ = h;
    return f;
}

Result<std::size_t> File::read(std::span<char> buffer) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (!ReadFile(handle_, buffer.data(), want, &n, nullptr)) {
        DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return std::size_t{0};
        return sysFail("read", path_, code);
    }
    return static_cast<std::size_t>(n);
}

Status File::write(std::span<const char> data) {
    while (!data.empty()) {
        DWORD n = 0;
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        if (!WriteFile(handle_, data.data(), want, &n, nullptr)) return sysFail("write", path_);
        data = data.subspan(n);
    }
    return {};
}

Status File::close() {
    HANDLE h = handle_;
    handle_ = nullptr;
    if (h && !CloseHandle(h)) return sysFail("close", path_);
    return {};
}

}  // namespace runegate
