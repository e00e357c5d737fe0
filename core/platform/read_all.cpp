/*
 * Gathers a stream or a file into one string through a fixed 64 KiB buffer, and gives up with the
 * caller's own error once the bound is passed.
 */
#include "core/platform/read_all.h"

#include "core/platform/fs.h"

namespace runegate {

Result<std::string> readAll(Reader& in, std::int64_t limit, const Error& tooLarge) {
    std::string out;
    char buffer[64 * 1024];
    for (;;) {
        auto n = in.read(buffer);
        if (!n) return fail(n.error());
        if (*n == 0) return out;
        out.append(buffer, *n);
        // Checked after the append, so out can pass limit by up to one buffer before this fails;
        // exactly limit bytes still succeed.
        if (static_cast<std::int64_t>(out.size()) > limit) return fail(tooLarge);
    }
}

Result<std::string> readFileAll(const std::string& path, std::int64_t limit, const Error& tooLarge) {
    auto file = File::openRead(path);
    if (!file) return fail(file.error());
    return readAll(*file, limit, tooLarge);
}

}  // namespace runegate
