#include <windows.h>

#include <algorithm>
#include <unordered_map>

#include "core/platform/disk_space.h"
#include "core/platform/fs.h"
#include "core/platform/utf16.h"

namespace runegate {

namespace {

std::unexpected<Error> sysFail(std::string_view op, std::string_view path, DWORD code = GetLastError()) {
    std::string prefix = std::string(op) + " " + clipped(path) + ": ";
    // A full volume is one cause for every caller to recognise, whatever the call.
    if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL)
        return fail(Error::wrap(std::move(prefix), errDiskFull()));
    const bool denied = code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT;
    return fail(prefix + windowsErrorText(code), ErrorKind::Definite, denied ? Fault::NoAccess : Fault::FileSystem);
}

bool isSlash(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the part of a path that can't be created ends: "\\?\" or "\\.\" and then a drive
// ("C:\") or "UNC\server\share\"; "\\server\share\"; "C:\"; "\". Folders are made after it.
std::size_t rootLength(std::wstring_view p) {
    std::size_t i = 0;
    if (p.size() >= 4 && isSlash(p[0]) && isSlash(p[1]) && (p[2] == L'?' || p[2] == L'.') && isSlash(p[3])) {
        i = 4;
        if (p.substr(i, 4) == L"UNC\\" || p.substr(i, 4) == L"unc\\") i += 4;
        else return p.find(L'\\', i) == std::wstring_view::npos ? p.size() : p.find(L'\\', i) + 1;
    } else if (p.size() >= 2 && isSlash(p[0]) && isSlash(p[1])) {
        i = 2;
    } else if (p.size() >= 2 && p[1] == L':') {
        return p.size() >= 3 && isSlash(p[2]) ? 3 : 2;
    } else {
        return !p.empty() && isSlash(p[0]) ? 1 : 0;
    }
    // server and share
    for (int part = 0; part < 2 && i < p.size(); ++part) {
        while (i < p.size() && !isSlash(p[i])) ++i;
        if (i < p.size()) ++i;
    }
    return i;
}

// Paths past this length get the "\\?\" prefix; CreateDirectoryW stops 12 short of MAX_PATH.
constexpr std::size_t longPathFrom = MAX_PATH - 12;

// The form of path that the system takes: UTF-16, NUL refused (the system would stop
// reading there and name another file), and long paths made absolute with the "\\?\"
// prefix, which also lifts the 260-character limit.
Result<std::wstring> nativePath(std::string_view op, const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return fail(std::string(op) + " " + clipped(path) + ": the path holds a NUL byte");
    std::wstring w = u16(path);
    if (w.size() < longPathFrom || w.starts_with(L"\\\\?\\")) return w;
    DWORD need = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (need == 0) return sysFail(op, path);
    std::wstring full(need, L'\0');
    DWORD got = GetFullPathNameW(w.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) return sysFail(op, path);
    full.resize(got);
    if (full.starts_with(L"\\\\.\\")) return full;  // a device path takes no prefix
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::int64_t unixNanos(FILETIME ft) {
    // FILETIME counts 100 ns ticks since 1601-01-01; wrapping arithmetic as for any other time.
    std::uint64_t ticks = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<std::int64_t>((ticks - 116444736000000000ull) * 100ull);
}

std::int64_t fileSize(DWORD high, DWORD low) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// A name that the system takes as it is, in the folder and nowhere else.
bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.back() != '.' && name.back() != ' ' &&
           name.find_first_of(std::string_view("/\\:*?\0", 6)) == std::string_view::npos;
}

// Closes a search handle when the scope is left.
struct Search {
    HANDLE h;
    ~Search() {
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
    }
};

// What one reading of the folder holds: each plain file or folder by its name as on disk.
// Links are left out: statPath follows them and the listing shows the link itself.
std::unordered_map<std::wstring, FileInfo> listFolder(const std::string& folder) {
    std::unordered_map<std::wstring, FileInfo> listing;
    auto pattern = nativePath("list", joinPath(folder, "*"));
    if (!pattern) return listing;
    WIN32_FIND_DATAW data{};
    Search search{FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH)};
    if (search.h == INVALID_HANDLE_VALUE) return listing;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        const bool isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        listing.emplace(data.cFileName, FileInfo{fileSize(data.nFileSizeHigh, data.nFileSizeLow),
                                                 unixNanos(data.ftLastWriteTime), isDir, !isDir});
    } while (FindNextFileW(search.h, &data));
    return listing;
}

Status removeTreeAt(const std::string& path);

// Removes what the folder at path holds, each entry as removeTreeAt does.
Status removeContents(const std::string& path) {
    auto pattern = nativePath("list", joinPath(path, "*"));
    if (!pattern) return fail(pattern.error());
    // Listed whole first: the entries are removed once the search is closed.
    std::vector<std::string> names;
    {
        WIN32_FIND_DATAW data{};
        Search search{FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0)};
        if (search.h == INVALID_HANDLE_VALUE) return sysFail("list", path);
        do {
            const std::wstring_view name = data.cFileName;
            if (name != L"." && name != L"..") names.push_back(u8(name));
        } while (FindNextFileW(search.h, &data));
    }
    Status outcome;
    for (const std::string& name : names) {
        auto removed = removeTreeAt(joinPath(path, name));
        if (!removed && outcome) outcome = removed;
    }
    return outcome;
}

// Removes the file or folder at path, with what a folder holds. A reparse point (a junction, a
// symbolic link) is removed itself and never listed: RemoveDirectoryW removes a folder link and
// DeleteFileW a file link, never what they point to.
Status removeTreeAt(const std::string& path) {
    auto native = nativePath("remove", path);
    if (!native) return fail(native.error());
    const DWORD attrs = GetFileAttributesW(native->c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
        return sysFail("remove", path, code);
    }
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!DeleteFileW(native->c_str())) return sysFail("remove", path);
        return {};
    }
    Status outcome;
    if (!(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) outcome = removeContents(path);
    if (!RemoveDirectoryW(native->c_str())) return sysFail("remove", path);
    return outcome;
}

}  // namespace

bool windowsNaming() { return true; }

bool sameFileName(std::string_view a, std::string_view b) {
    std::wstring wa = u16(a), wb = u16(b);
    return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()), TRUE) ==
           CSTR_EQUAL;
}

std::string joinPath(std::string_view root, std::string_view rel) {
    std::string out(root);
    if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
    for (char c : rel) out += (c == '/') ? '\\' : c;
    return out;
}

Result<FileInfo> statPath(const std::string& path) {
    auto native = nativePath("stat", path);
    if (!native) return fail(native.error());
    const std::wstring& wpath = *native;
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
    info.size = fileSize(data.nFileSizeHigh, data.nFileSizeLow);
    info.mtimeNs = unixNanos(data.ftLastWriteTime);
    info.isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.isRegular = !info.isDir;  // no FIFO lives in a Windows folder, and devices are refused by name
    return info;
}

std::vector<std::optional<FileInfo>> statNamesIn(const std::string& folder, std::span<const std::string_view> names) {
    std::vector<std::optional<FileInfo>> found(names.size());
    if (folder.find('\0') != std::string::npos) return found;
    // One enumeration instead of an attribute call per name. Only a name spelt exactly as on
    // disk is answered: statPath's own lookup decides for another letter case, as before.
    const auto listing = listFolder(folder);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!plainName(names[i])) continue;
        if (auto it = listing.find(u16(names[i])); it != listing.end()) found[i] = it->second;
    }
    return found;
}

Status replaceFile(const std::string& from, const std::string& to) {
    auto wfrom = nativePath("rename", from);
    if (!wfrom) return fail(wfrom.error());
    auto wto = nativePath("rename", to);
    if (!wto) return fail(wto.error());
    if (!MoveFileExW(wfrom->c_str(), wto->c_str(), MOVEFILE_REPLACE_EXISTING))
        return sysFail("rename " + clipped(from) + " to", to);
    return {};
}

Status linkFile(const std::string& existing, const std::string& link) {
    auto wexisting = nativePath("link", existing);
    if (!wexisting) return fail(wexisting.error());
    auto wlink = nativePath("link", link);
    if (!wlink) return fail(wlink.error());
    if (!CreateHardLinkW(wlink->c_str(), wexisting->c_str(), nullptr))
        return sysFail("link " + clipped(existing) + " as", link);
    return {};
}

Status removeFile(const std::string& path) {
    auto native = nativePath("remove", path);
    if (!native) return fail(native.error());
    if (DeleteFileW(native->c_str())) return {};
    DWORD code = GetLastError();
    // A link to a folder (a junction, say) is removed as a folder; that removes the link
    // itself, never what it points to.
    DWORD attrs = GetFileAttributesW(native->c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT) && (attrs & FILE_ATTRIBUTE_DIRECTORY) &&
        RemoveDirectoryW(native->c_str()))
        return {};
    return sysFail("remove", path, code);
}

bool isLink(const std::string& path) {
    auto native = nativePath("stat", path);
    if (!native) return false;
    const DWORD attrs = GetFileAttributesW(native->c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT);
}

Status removeTree(const std::string& path) { return removeTreeAt(path); }

Status removeEmptyFolder(const std::string& path) {
    auto native = nativePath("remove", path);
    if (!native) return fail(native.error());
    // RemoveDirectoryW would remove a junction itself: not a folder of the game's.
    const DWORD attrs = GetFileAttributesW(native->c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT))
        return sysFail("remove", path, ERROR_DIRECTORY);
    if (!RemoveDirectoryW(native->c_str())) return sysFail("remove", path);
    return {};
}

Status makeDirs(const std::string& path) {
    auto native = nativePath("mkdir", path);
    if (!native) return fail(native.error());
    const std::wstring& wpath = *native;
    const std::size_t root = rootLength(wpath);
    for (std::size_t i = root + 1; i <= wpath.size(); ++i) {
        if (i < wpath.size() && !isSlash(wpath[i])) continue;
        std::wstring partial = wpath.substr(0, i);
        if (isSlash(partial.back())) continue;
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

Result<File> File::open(const std::string& path, unsigned long access, unsigned long disposition) {
    auto native = nativePath("open", path);
    if (!native) return fail(native.error());
    // CREATE_NEW fails on anything already there, a link included; opening the reparse point
    // itself makes sure that no link is ever followed by it.
    const bool noLink = disposition == CREATE_NEW || disposition == OPEN_ALWAYS;
    DWORD flags = FILE_ATTRIBUTE_NORMAL | (noLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h = CreateFileW(native->c_str(), access, shareAll, nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return sysFail("open", path);
    File f;
    f.path_ = path;
    f.handle_ = h;
    return f;
}

Result<File> File::openRead(const std::string& path) { return open(path, GENERIC_READ, OPEN_EXISTING); }

Result<File> File::openRegular(const std::string& path) {
    // CreateFileW opens no folder without FILE_FLAG_BACKUP_SEMANTICS; a pipe or a device answers
    // another type than a disk file.
    auto f = openRead(path);
    if (!f) return f;
    if (GetFileType(f->handle_) != FILE_TYPE_DISK) return fail("open " + clipped(path) + ": not a regular file");
    return f;
}

// mode: no permission bits on Windows.
Result<File> File::create(const std::string& path, int) { return open(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS); }

Result<File> File::createNew(const std::string& path, int) { return open(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW); }

// FILE_APPEND_DATA alone: the system puts every write at the end of the file. A pipe or a
// device answers another type than a disk file.
Result<File> File::openAppend(const std::string& path, int) {
    auto f = open(path, FILE_APPEND_DATA, OPEN_ALWAYS);
    if (!f) return f;
    if (GetFileType(f->handle_) != FILE_TYPE_DISK) return fail("open " + clipped(path) + ": not a regular file");
    return f;
}

Result<File> File::openUpdate(const std::string& path, int) {
    auto f = open(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (!f) return f;
    // The reparse point itself, opened in place of a link, is no disk file either.
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileType(f->handle_) != FILE_TYPE_DISK ||
        !GetFileInformationByHandleEx(f->handle_, FileAttributeTagInfo, &tag, sizeof tag) ||
        (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return fail("open " + clipped(path) + ": not a regular file");
    return f;
}

Status File::truncate(std::int64_t size) {
    LARGE_INTEGER at{}, to{};
    to.QuadPart = size;
    if (!SetFilePointerEx(handle_, LARGE_INTEGER{}, &at, FILE_CURRENT) || !SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(handle_) || !SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN))
        return sysFail("truncate", path_, GetLastError());
    return {};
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

Status File::seek(std::int64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = offset;
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) return sysFail("seek", path_, GetLastError());
    return {};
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

namespace {

// An OVERLAPPED that names offset: on a handle opened for synchronous use, ReadFile and
// WriteFile then read or write there, and several threads may do so at once.
OVERLAPPED at(std::int64_t offset) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xffffffffu);
    o.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return o;
}

}  // namespace

Result<std::size_t> File::readAt(std::int64_t offset, std::span<char> buffer) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    OVERLAPPED o = at(offset);
    if (!ReadFile(handle_, buffer.data(), want, &n, &o)) {
        DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF) return std::size_t{0};
        return sysFail("read", path_, code);
    }
    return static_cast<std::size_t>(n);
}

Status File::writeAt(std::int64_t offset, std::span<const char> data) {
    while (!data.empty()) {
        DWORD n = 0;
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        OVERLAPPED o = at(offset);
        if (!WriteFile(handle_, data.data(), want, &n, &o)) return sysFail("write", path_);
        data = data.subspan(n);
        offset += n;
    }
    return {};
}

Status File::flush() {
    if (!FlushFileBuffers(handle_)) return sysFail("flush", path_);
    return {};
}

Status File::close() {
    HANDLE h = handle_;
    handle_ = nullptr;
    if (h && !CloseHandle(h)) return sysFail("close", path_);
    return {};
}

}  // namespace runegate
