/*
 * Reads the launcher and the news document into memory, and later writes those same bytes into the
 * update folder. An option left empty leaves its member of Offered unset, and writeOffered skips
 * it. describeLauncher works from the bytes in memory and not from a file, so its size and hash
 * belong to the same content.
 */
#include "tools/mkupdate/offered_files.h"

#include "core/platform/fs.h"
#include "core/platform/read_all.h"
#include "core/platform/sha256.h"
#include "core/platform/text_reader.h"

namespace runegate::mkupdate {

namespace {

constexpr std::int64_t mostLauncherBytes = std::int64_t{256} << 20;
// What launchers read of a news document (core/engine/fetch.cpp): a longer one never shows.
constexpr std::int64_t mostNewsBytes = std::int64_t{4} << 20;

Result<std::string> readNews(const std::string& path) {
    auto bytes = readFileAll(path, mostNewsBytes, Error("larger than the 4 MiB that launchers read"));
    if (!bytes) return fail("--news " + path + ": " + bytes.error().text() + "; give the news document to publish");
    TextReader body(*bytes);
    // The decoded news serves only as a test and is dropped; what is returned and published is the
    // operator's own bytes, formatting included.
    if (auto news = decodeNews(body); !news)
        return fail("--news " + path + " is not a news document launchers read (" + news.error().text() +
                    "): it wants a JSON list such as [{\"date\":\"12 Dec\",\"title\":\"Winter event\",\"text\":\"...\"}]");
    return bytes;
}

}  // namespace

Result<Offered> readOffered(const Options& o) {
    Offered offered;
    if (!o.launcher.empty()) {
        auto bytes = readFileAll(o.launcher, mostLauncherBytes, Error("larger than 256 MiB, no launcher"));
        if (!bytes)
            return fail("--launcher " + o.launcher + ": " + bytes.error().text() +
                        "; give the launcher to offer, Runegate.exe of the Windows build");
        offered.launcher = std::move(*bytes);
    }
    if (!o.news.empty()) {
        auto bytes = readNews(o.news);
        // readNews has already put the option and the path in its message, so nothing is added
        // here.
        if (!bytes) return fail(bytes.error());
        offered.news = std::move(*bytes);
    }
    return offered;
}

Status writeOffered(const Offered& offered, const std::string& updateFolder) {
    if (offered.launcher) {
        if (auto ok = writeFileAtomically(joinPath(updateFolder, "Runegate.exe"), *offered.launcher); !ok) return ok;
    }
    if (offered.news) {
        // The launcher is written first, so when this write fails the new Runegate.exe is already
        // in place.
        if (auto ok = writeFileAtomically(joinPath(updateFolder, "news.json"), *offered.news); !ok) return ok;
    }
    return {};
}

UpdaterInfo describeLauncher(const std::string& bytes) {
    Sha256 sha;
    sha.update(bytes);
    return UpdaterInfo{static_cast<std::int64_t>(bytes.size()), sha.hex()};
}

}  // namespace runegate::mkupdate
