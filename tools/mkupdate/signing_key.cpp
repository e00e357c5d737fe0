/*
 * Turns a P-256 key pair into one line of text and back, and keeps that line in a file.
 * writePrivateKey and readPrivateKey handle the file and leave the format to encodePrivateKey and
 * decodePrivateKey. Decoding checks the form alone; whether the two halves belong together shows
 * when writeSigned opens what it has signed.
 */
#include "tools/mkupdate/signing_key.h"

#include <algorithm>

#include "core/platform/fs.h"
#include "core/signing/base64.h"

namespace runegate::mkupdate {

namespace {

constexpr std::string_view prefix = "runegate-p256-private:";
// Ample for a key line: 97 raw bytes make about 132 base64 characters, some 155 bytes with the
// prefix and line end.
constexpr std::size_t maxKeyFileBytes = 4096;

}  // namespace

std::string encodePrivateKey(const P256KeyPair& key) {
    std::vector<unsigned char> raw(key.secret.begin(), key.secret.end());
    raw.insert(raw.end(), key.point.begin(), key.point.end());
    std::string text = std::string(prefix) + encodeBase64(raw) + "\n";
    std::fill(raw.begin(), raw.end(), 0);
    return text;
}

Result<P256KeyPair> decodePrivateKey(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    auto raw = text.starts_with(prefix) ? decodeBase64(text.substr(prefix.size())) : std::nullopt;
    P256KeyPair key{};
    // The size is tested before the byte after the secret is read; 0x04 there marks an
    // uncompressed point.
    if (!raw || raw->size() != key.secret.size() + key.point.size() || (*raw)[key.secret.size()] != 0x04)
        return fail("not a private key");
    std::copy_n(raw->begin(), key.secret.size(), key.secret.begin());
    std::copy_n(raw->begin() + key.secret.size(), key.point.size(), key.point.begin());
    std::fill(raw->begin(), raw->end(), 0);
    return key;
}

Status writePrivateKey(const std::string& path, const P256KeyPair& key) {
    auto file = File::createNew(path, 0600);
    if (!file) return fail(file.error());
    std::string text = encodePrivateKey(key);
    auto written = file->write(text);
    if (written) written = file->close();
    std::fill(text.begin(), text.end(), '\0');
    // Reached only after createNew made the file, so this removes a partial key and not one that
    // was there before.
    if (!written) (void)removeFile(path);
    return written;
}

Result<P256KeyPair> readPrivateKey(const std::string& path) {
    auto file = File::openRead(path);
    if (!file) return fail(file.error());
    std::string text(maxKeyFileBytes, '\0');
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so it repeats until the end of the file or a
    // full buffer.
    while (got < text.size()) {
        auto n = file->read({text.data() + got, text.size() - got});
        if (!n) return fail(n.error());
        if (*n == 0) break;
        got += *n;
    }
    auto key = decodePrivateKey(std::string_view(text.data(), got));
    std::fill(text.begin(), text.end(), '\0');
    return key;
}

}  // namespace runegate::mkupdate
