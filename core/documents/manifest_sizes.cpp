/*
 * Builds the error texts for sizes and offsets, and refuses a manifest in which one of those it
 * tests is below 0. checkSizes walks the file list and then the updater, and stops at the first
 * bad value.
 */
#include "core/documents/manifest_sizes.h"

#include "core/json/json_escape.h"

namespace runegate {

namespace {

constexpr std::size_t pathShown = 160;  // bytes of a path an error quotes

// "<what>: <member> is negative: <value>", or nothing when value is 0 or more.
std::string negative(const std::string& what, std::string_view member, std::int64_t value) {
    if (value >= 0) return {};
    return what + ": " + integerMemberName(member) + " is negative: " + std::to_string(value);
}

}  // namespace

std::string entryName(const FileEntry& entry, std::size_t index) {
    // The index counts from 0 and the text from 1, so index 0 reads "file 1 of the list (no
    // path)".
    if (entry.Path.empty()) return "file " + std::to_string(index + 1) + " of the list (no path)";
    std::string name = "file ";
    json::appendJsonString(name, clipped(entry.Path, pathShown));
    return name;
}

std::string integerMemberName(std::string_view member) {
    // Any name other than "s", "z" or "b" is worded as the bundle offset, so a further integer
    // member needs a branch of its own.
    std::string words = member == "s" ? "size" : member == "z" ? "gzip size" : member == "b" ? "bundle" : "bundle offset";
    return words + " \"" + std::string(member) + "\"";
}

std::string notAnInteger(std::string_view member, const json::Value& got) {
    return integerMemberName(member) + " is not a 64-bit integer: " + json::describe(got);
}

Status checkSizes(const Manifest& manifest) {
    for (std::size_t i = 0; i < manifest.Files.size(); ++i) {
        const FileEntry& f = manifest.Files[i];
        // Good entries leave here, before any text is built for them.
        if (f.Size >= 0 && f.GzSize >= 0 && f.BundleOffset >= 0) continue;
        const std::string name = entryName(f, i);
        // An empty text means the value is fine. With Size -5 and BundleOffset -1, only the size
        // is reported, ending in: size "s" is negative: -5.
        for (auto wrong : {negative(name, "s", f.Size), negative(name, "z", f.GzSize), negative(name, "bo", f.BundleOffset)}) {
            if (!wrong.empty()) return fail(wrong);
        }
    }
    if (manifest.Updater) {
        if (auto wrong = negative("updater", "s", manifest.Updater->Size); !wrong.empty()) return fail(wrong);
    }
    return {};
}

}  // namespace runegate
