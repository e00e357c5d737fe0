#include "core/platform/gzip_members.h"

#include <zlib.h>

#include <vector>

namespace runegate {

namespace {

// A zlib stream for gzip members, ended with its scope.
struct Inflater {
    z_stream z{};
    Inflater() { inflateInit2(&z, 15 + 16); }  // 16: gzip wrapper only, trailer checked
    ~Inflater() { inflateEnd(&z); }
};

}  // namespace

Result<std::int64_t> wholeMembersEnd(Reader& source) {
    Inflater in;
    std::vector<char> input(64 * 1024);
    std::vector<char> output(256 * 1024);
    std::int64_t fed = 0;      // bytes of source handed to zlib so far
    std::int64_t wholeEnd = 0;
    for (;;) {
        if (in.z.avail_in == 0) {
            auto n = source.read(input);
            if (!n) return fail(n.error());
            if (*n == 0) return wholeEnd;
            fed += static_cast<std::int64_t>(*n);
            in.z.next_in = reinterpret_cast<Bytef*>(input.data());
            in.z.avail_in = static_cast<uInt>(*n);
        }
        in.z.next_out = reinterpret_cast<Bytef*>(output.data());
        in.z.avail_out = static_cast<uInt>(output.size());
        const int rc = inflate(&in.z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            wholeEnd = fed - static_cast<std::int64_t>(in.z.avail_in);
            inflateReset(&in.z);
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            return wholeEnd;
        }
    }
}

}  // namespace runegate
