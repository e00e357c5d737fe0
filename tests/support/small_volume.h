#pragma once
// A volume of its own for tests of a full disk or a read-only folder: a tmpfs of a given size mounted on a folder
// (Linux; mounting needs root and a system that allows it), unmounted when the object goes.

#include <string>

namespace runegate::testing {

class SmallVolume {
public:
    // Makes path and mounts a tmpfs of size ("1m", "512k") there, read-only when asked (a
    // folder that can't be written whoever asks); mounted() says whether it could.
    SmallVolume(std::string path, const std::string& size, bool readOnly = false);
    ~SmallVolume();
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool mounted_ = false;
};

}  // namespace runegate::testing
