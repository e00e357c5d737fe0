/*
 * Creates uniquely named folders under the system's temporary folder and reads and writes fixture
 * files as raw bytes. Paths are kept as UTF-8 strings and turned into filesystem paths at the
 * point of use, which is also how the destructor finds the folder it removes.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

#include "core/platform/fs.h"

namespace runegate::testing {

namespace fs = std::filesystem;

fs::path fsPath(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

static std::string fromPath(const fs::path& p) {
    auto s = p.u8string();
    return std::string(s.begin(), s.end());
}

TempDir::TempDir() {
    // Shared by the whole process and atomic, so two folders get different names even if the
    // random numbers repeat.
    static std::atomic<int> counter{0};
    std::random_device rd;
    fs::path dir = fs::temp_directory_path() /
                   ("runegate-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    fs::create_directories(dir);
    path_ = fromPath(dir);
}

TempDir::~TempDir() {
    // Passing an error_code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
#ifdef _WIN32
    // The prefix lets the removal reach the paths past 260 characters that some tests make.
    fs::remove_all(fsPath("\\\\?\\" + path_), ec);
#endif
    fs::remove_all(fsPath(path_), ec);
}

std::string TempDir::file(const std::string& rel) const { return joinPath(path_, rel); }

void writeFile(const std::string& path, const std::string& bytes) {
    fs::path p = fsPath(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(fsPath(path), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace runegate::testing
