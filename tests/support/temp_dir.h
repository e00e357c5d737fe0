#pragma once
// A fresh temporary folder, removed with everything in it when the object goes.

#include <filesystem>
#include <string>

namespace runegate::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder as UTF-8 text, in the platform's own form.
    const std::string& path() const { return path_; }
    // path() joined with a "/"-separated relative path.
    std::string file(const std::string& rel) const;

private:
    std::string path_;
};

// A UTF-8 path as std::filesystem sees it.
std::filesystem::path fsPath(const std::string& utf8);

// Writes bytes to a file (creating its folders), for fixtures.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

}  // namespace runegate::testing
