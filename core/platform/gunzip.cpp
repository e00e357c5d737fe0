#include "core/platform/gunzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace runegate {

namespace {

constexpr std::size_t inputSize = 64 * 1024;
constexpr const char* afterEnd = "gzip: data after the end of the gzip stream";

class GunzipReader : public Reader {
public:
    explicit GunzipReader(Reader& source) : source_(source), input_(inputSize) {
        inflateInit2(&z_, 15 + 16);  // 16: gzip wrapper only, trailer checked
    }
    ~GunzipReader() override { inflateEnd(&z_); }

    // Fills the input until the fixed part of a header is there, then checks its magic.
    Status readHeader() {
        // A source may deliver in small pieces: 4 bytes and then 6 reach the 10 needed after two
        // rounds.
        while (z_.avail_in < 10) {
            auto n = fill();
            if (!n) return fail(n.error());
            if (*n == 0) return fail(z_.avail_in == 0 ? "gzip: unexpected end of data" : "gzip: invalid header");
        }
        if (z_.next_in[0] != 0x1f || z_.next_in[1] != 0x8b || z_.next_in[2] != 8) return fail("gzip: invalid header");
        return {};
    }

    Result<std::size_t> read(std::span<char> buffer) override {
        if (ended_ || buffer.empty()) return std::size_t{0};
        z_.next_out = reinterpret_cast<Bytef*>(buffer.data());
        // zlib counts in uInt, so a larger buffer is filled only in part.
        const auto want = static_cast<uInt>(std::min<std::size_t>(buffer.size(), 1u << 30));
        z_.avail_out = want;
        // Runs until at least one byte is out, since 0 would tell the caller that the data has
        // ended. Empty members are passed over this way.
        while (z_.avail_out == want) {
            if (z_.avail_in == 0) {
                auto n = fill();
                if (!n) return fail(n.error());
                if (*n == 0) return fail("gzip: unexpected end of data");
            }
            int rc = inflate(&z_, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                if (auto next = nextMember(); !next) return fail(next.error());
                if (ended_) break;
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                return fail(std::string("gzip: ") + (z_.msg ? z_.msg : "invalid data"));
            }
        }
        return std::size_t{want - z_.avail_out};
    }

private:
    // After a member's trailer: the data ends here, another member follows, or zeros pad the
    // stream to its end (tape-style blocks: gzip, pigz, busybox and Python take them). Zeros
    // followed by anything else, and any other byte, are data after the stream's end.
    Status nextMember() {
        auto any = have(1);
        if (!any) return fail(any.error());
        if (!*any) return endHere();
        if (z_.next_in[0] == 0) return skipPadding();
        auto head = have(3);
        if (!head) return fail(head.error());
        if (!startsMember()) return fail(afterEnd);
        // A member cut inside its first bytes is a cut stream.
        if (!*head) return fail("gzip: unexpected end of data");
        inflateReset(&z_);
        return {};
    }

    // Zeros to the end of the source, or a failure at the first other byte.
    Status skipPadding() {
        for (;;) {
            while (z_.avail_in > 0) {
                if (z_.next_in[0] != 0) return fail(afterEnd);
                ++z_.next_in;
                --z_.avail_in;
            }
            auto n = fill();
            if (!n) return fail(n.error());
            if (*n == 0) return endHere();
        }
    }

    Status endHere() {
        ended_ = true;
        return {};
    }

    // The bytes in the input are a gzip header's first ones (magic and deflate), as far as they go.
    bool startsMember() const {
        static constexpr unsigned char magic[] = {0x1f, 0x8b, 8};
        const std::size_t n = std::min<std::size_t>(z_.avail_in, sizeof magic);
        return std::memcmp(z_.next_in, magic, n) == 0;
    }

    // At least n bytes in the input, reading for them as needed; false when the source ends first.
    Result<bool> have(std::size_t n) {
        while (z_.avail_in < n) {
            auto got = fill();
            if (!got) return fail(got.error());
            if (*got == 0) return false;
        }
        return true;
    }

    Result<std::size_t> fill() {
        // Keep unread input at the front, then append what the source delivers.
        std::size_t kept = z_.avail_in;
        if (kept > 0 && z_.next_in != reinterpret_cast<Bytef*>(input_.data()))
            std::memmove(input_.data(), z_.next_in, kept);
        // Returns the count of new bytes alone; 0 means the source has ended, even if kept bytes
        // remain.
        auto n = source_.read(std::span<char>(input_.data() + kept, input_.size() - kept));
        if (!n) return n;
        z_.next_in = reinterpret_cast<Bytef*>(input_.data());
        z_.avail_in = static_cast<uInt>(kept + *n);
        return n;
    }

    // Not owned: the source must outlive this reader.
    Reader& source_;
    std::vector<char> input_;
    // Zeroed before inflateInit2 runs, which selects zlib's default allocator and an empty input.
    z_stream z_{};
    bool ended_ = false;
};

}  // namespace

// A source that isn't gzip fails here, not at the first read.
Result<std::unique_ptr<Reader>> openGunzip(Reader& source) {
    auto reader = std::make_unique<GunzipReader>(source);
    if (auto ok = reader->readHeader(); !ok) return fail(ok.error());
    return std::unique_ptr<Reader>(std::move(reader));
}

}  // namespace runegate
