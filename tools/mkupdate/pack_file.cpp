#include "tools/mkupdate/pack_file.h"

#include <vector>

#include <zlib.h>

#include "core/platform/fs.h"
#include "core/platform/sha256.h"

namespace runegate::mkupdate {

namespace {

constexpr std::size_t chunkSize = 256 * 1024;

// joinPath writes the platform's separator; on Linux a backslash belongs to a name.
std::string parentOf(const std::string& path) {
#ifdef _WIN32
    auto slash = path.find_last_of("/\\");
#else
    auto slash = path.rfind('/');
#endif
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A zlib stream that writes one gzip member (no name, time 0, so that equal content
// gives equal bytes) into a file.
class GzipWriter {
public:
    GzipWriter(File& out, int level) : out_(out), buffer_(chunkSize) {
        ok_ = deflateInit2(&z_, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~GzipWriter() {
        if (ok_) deflateEnd(&z_);
    }
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    Status write(std::span<const char> data) { return pump(data, Z_NO_FLUSH); }
    Status finish() { return pump({}, Z_FINISH); }
    std::int64_t written() const { return written_; }

private:
    Status pump(std::span<const char> data, int flush) {
        if (!ok_) return fail("gzip: zlib refused to start");
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z_.avail_in = static_cast<uInt>(data.size());
        int rc = Z_OK;
        do {
            z_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
            z_.avail_out = static_cast<uInt>(buffer_.size());
            rc = deflate(&z_, flush);
            if (rc == Z_STREAM_ERROR) return fail("gzip: zlib stream error");
            std::size_t produced = buffer_.size() - z_.avail_out;
            if (auto ok = out_.write(std::span<const char>(buffer_.data(), produced)); !ok) return ok;
            written_ += static_cast<std::int64_t>(produced);
        } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        return {};
    }

    File& out_;
    std::vector<char> buffer_;
    z_stream z_{};
    bool ok_ = false;
    std::int64_t written_ = 0;
};

Result<Packed> copyCompressed(File& in, File& out, int level) {
    GzipWriter gz(out, level);
    Sha256 sha;
    Packed packed;
    std::vector<char> buffer(chunkSize);
    for (;;) {
        auto n = in.read(buffer);
        if (!n) return fail(n.error());
        if (*n == 0) break;
        std::span<const char> chunk(buffer.data(), *n);
        sha.update(chunk);
        if (auto ok = gz.write(chunk); !ok) return fail(ok.error());
        packed.size += static_cast<std::int64_t>(*n);
    }
    if (auto ok = gz.finish(); !ok) return fail(ok.error());
    if (auto ok = out.close(); !ok) return fail(ok.error());
    packed.hash = sha.hex();
    packed.gzSize = gz.written();
    return packed;
}

}  // namespace

Result<Packed> packFile(const std::string& source, const std::string& gzPath, int level) {
    auto in = File::openRead(source);
    if (!in) return fail(in.error());
    if (auto ok = makeDirs(parentOf(gzPath)); !ok) return fail(ok.error());
    auto out = File::create(gzPath, 0644);
    if (!out) return fail(out.error());
    auto packed = copyCompressed(*in, *out, level);
    if (!packed) (void)removeFile(gzPath);
    return packed;
}

}  // namespace runegate::mkupdate
