// CleanRel against the definition of a canonical path, checked segment by segment, and the
// properties every accepted path must have.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/paths/paths.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// One or more segments joined by single "/", none empty, "." or "..", not beginning with
// "..", no ":" and no control character anywhere.
bool isCanonical(std::string_view path) {
    if (path.empty() || path.starts_with("..") || path.find(':') != std::string_view::npos) return false;
    if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) return false;
    std::size_t pos = 0;
    for (;;) {
        std::size_t slash = path.find('/', pos);
        std::string_view segment = path.substr(pos, slash - pos);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string_view::npos) return true;
        pos = slash + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string slashed(input);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');

    auto result = runegate::CleanRel(input);
    check(result.has_value() == isCanonical(slashed));
    if (!result) return 0;

    const std::string& r = *result;
    check(r == slashed);
    check(runegate::CleanRel(r) == r);
    check(r.find("//") == std::string::npos && r.find(':') == std::string::npos);
    check(r.front() != '/' && r.back() != '/' && r.find('\\') == std::string::npos);
    return 0;
}
