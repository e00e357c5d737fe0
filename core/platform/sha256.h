#pragma once
// SHA-256, one implementation per build: OpenSSL's EVP on Linux, BCrypt (CNG) on Windows.

#include <memory>
#include <span>
#include <string>

namespace runegate {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const char> data);
    // The digest as 64 lower-case hexadecimal characters. Call once, after the last update.
    std::string hex();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// 32 digest bytes as 64 lower-case hexadecimal characters, high half of each byte first.
std::string hexDigest(std::span<const unsigned char> digest);

}  // namespace runegate
