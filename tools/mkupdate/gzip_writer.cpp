/*
 * Compresses data into gzip members and writes them to a file it does not own, which must outlive
 * the writer. write and finish both go through pump, which drains zlib's output into the file, the
 * hash and the byte count together.
 */
#include "tools/mkupdate/gzip_writer.h"

namespace runegate::mkupdate {

namespace {

constexpr std::size_t bufferSize = 256 * 1024;

}  // namespace

GzipWriter::GzipWriter(File& out, int level) : out_(out), buffer_(bufferSize) {
    // 15 is zlib's largest window; adding 16 asks for a gzip wrapper instead of a zlib one.
    ok_ = deflateInit2(&z_, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK &&
          deflateSetHeader(&z_, &header_) == Z_OK;
}

GzipWriter::~GzipWriter() {
    if (ok_) deflateEnd(&z_);
}

Status GzipWriter::write(std::span<const char> data) { return pump(data, Z_NO_FLUSH); }

// deflateReset keeps the level and the gzip wrapper but drops the header, which is set again,
// so the next member is made like this one.
Status GzipWriter::finish() {
    if (auto ok = pump({}, Z_FINISH); !ok) return ok;
    if (deflateReset(&z_) != Z_OK || deflateSetHeader(&z_, &header_) != Z_OK)
        return fail("gzip: zlib refused a new member");
    return {};
}

Status GzipWriter::pump(std::span<const char> data, int flush) {
    if (!ok_) return fail("gzip: zlib refused to start");
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z_.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    // A full buffer may mean that more output waits, so deflate is called again. When nothing was
    // left, that call produces zero bytes and ends the loop. Z_FINISH also needs Z_STREAM_END, or
    // the trailer could be missing.
    do {
        z_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
        z_.avail_out = static_cast<uInt>(buffer_.size());
        rc = deflate(&z_, flush);
        if (rc == Z_STREAM_ERROR) return fail("gzip: zlib stream error");
        std::size_t produced = buffer_.size() - z_.avail_out;
        const std::span<const char> out(buffer_.data(), produced);
        if (auto ok = out_.write(out); !ok) return ok;
        outSha_.update(out);
        written_ += static_cast<std::int64_t>(produced);
    } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    return {};
}

}  // namespace runegate::mkupdate
