// A bundle run of the download phase: one single-range GET of a bundle, its members taken
// from the body as it streams, each one put in place as a download of its own file would be.
// A member that can't be, and every member after a body that broke, goes back to the board
// to be fetched from its own gzip copy; a file in use, a full disk or a cancelled run fails
// its file as it would there.

#include <algorithm>
#include <array>

#include "core/engine/bundle_runs.h"
#include "core/engine/count_reader.h"
#include "core/engine/download_board.h"
#include "core/engine/engine.h"
#include "core/engine/file_failure.h"
#include "core/engine/throttled_reader.h"
#include "core/platform/gunzip.h"
#include "core/platform/limit_reader.h"
#include "core/store/store_hash.h"

namespace runegate {

namespace {

// The body of a run's response, read in order from a known offset in the bundle: counts
// what arrives and notes when it can give no more (a failed read, or its end).
class BundleStream : public Reader {
public:
    BundleStream(Reader& body, std::int64_t offset, std::function<void(std::int64_t)> onBytes)
        : body_(body), offset_(offset), onBytes_(std::move(onBytes)) {}

    Result<std::size_t> read(std::span<char> buffer) override {
        auto n = body_.read(buffer);
        if (!n || *n == 0) {
            broken_ = true;
            return n;
        }
        offset_ += static_cast<std::int64_t>(*n);
        onBytes_(static_cast<std::int64_t>(*n));
        return n;
    }

    // Reads up to offset, passing over the bytes between members.
    Status skipTo(std::int64_t offset) {
        std::array<char, 64 * 1024> scrap;
        while (offset_ < offset) {
            auto want = static_cast<std::size_t>(std::min<std::int64_t>(offset - offset_, scrap.size()));
            auto n = read(std::span(scrap.data(), want));
            if (!n) return fail(n.error());
            if (*n == 0) return fail("the bundle ends before its member");
        }
        if (offset_ > offset) return fail("the bundle's member overlaps the one before");
        return {};
    }

    bool broken() const { return broken_; }

private:
    Reader& body_;
    std::int64_t offset_;
    std::function<void(std::int64_t)> onBytes_;
    bool broken_ = false;
};

}  // namespace

void Engine::fetchBundleRun(const Context& ctx, const BundleRun& run, DownloadBoard& board,
                            const std::vector<std::string>& names, const std::vector<FileEntry>& files) {
    const std::string where = shardedPath("bundles", run.bundle);
    auto response = getFrom(ctx, fileAddresses(), where, "", std::chrono::seconds(0), idleLimit, /*stored=*/true, run.range);
    if (!response) {
        if (!ctx.done()) log(where + ": " + response.error().text() + "; its files from their own copies");
        return;
    }
    // A 200 is the whole bundle: a host that ignores Range.
    const std::int64_t start = response->response.status == 206 ? run.range.first : 0;
    ThrottledReader capped(*response->response.body, downloadRate, ctx);
    BundleStream stream(capped, start, [&](std::int64_t n) { bytesReceived += n; });
    // One member into its file, its bytes on the file's bar.
    auto place = [&](const BundleMember& m) -> Status {
        if (auto ok = stream.skipTo(m.offset); !ok) return ok;
        if (auto ok = makeFolderFor(names[m.file]); !ok) return ok;
        LimitReader member(stream, m.size);
        countReader counted(member, [&](std::int64_t n) { board.received(m.file, n); });
        auto gz = openGunzip(counted);
        if (!gz) return fail(gz.error());
        return placeFile(**gz, names[m.file], files[m.file]);
    };
    for (const BundleMember& m : run.members) {
        // Cancelled by a failure before this file, or with the run: what the body holds
        // already would otherwise still be put in place.
        if (auto err = ctx.err()) {
            board.finish(m.file, fail(*err));
            return;
        }
        auto placed = place(m);
        if (placed) {
            board.finish(m.file, placed);
        } else if (ctx.done()) {
            board.finish(m.file, fail(*ctx.err()));
            return;
        } else if (placed.error().kind() == ErrorKind::Final) {
            board.finish(m.file, fail(fileFailure(names[m.file], placed.error())));
        } else {
            log(clipped(names[m.file]) + ": from " + where + ": " + placed.error().text() + "; from its own copy");
            board.giveBack(m.file);
        }
        if (stream.broken()) return;  // what is left of the run goes back with the job
    }
}

}  // namespace runegate
