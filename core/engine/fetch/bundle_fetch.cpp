#include "core/engine/fetch/bundle_fetch.h"

#include <algorithm>
#include <array>

#include "core/engine/fetch/file_failure.h"
#include "core/engine/transport/count_reader.h"
#include "core/engine/transport/throttled_reader.h"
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

void fetchBundleRun(const FetchTools& tools, const Context& ctx, const BundleRun& run,
                    const std::vector<std::string>& names, const std::vector<const FileEntry*>& files,
                    const MemberReports& reports) {
    const std::string where = shardedPath("bundles", run.bundle);
    Request request{where, ""};
    request.download = true;
    request.range = run.range;
    auto response = tools.transport.getFrom(ctx, tools.sources, request);
    if (!response) {
        if (!ctx.done()) tools.transport.log(where + ": " + response.error().text() + "; its files from their own copies");
        return;
    }
    // A 200 is the whole bundle: a host that ignores Range.
    const std::int64_t start = response->response.status == 206 ? run.range.first : 0;
    ThrottledReader capped(*response->response.body, tools.transport.cap(), ctx);
    BundleStream stream(capped, start, reports.onWire);
    // One member into its file, its bytes on the file's bar.
    auto place = [&](const BundleMember& m) -> Status {
        if (auto ok = stream.skipTo(m.offset); !ok) return ok;
        if (auto ok = tools.placer.makeFolderFor(names[m.file]); !ok) return ok;
        LimitReader member(stream, m.size);
        countReader counted(member, [&](std::int64_t n) { reports.received(m.file, n); });
        return tools.placer.placeGzip(counted, names[m.file], *files[m.file]);
    };
    for (const BundleMember& m : run.members) {
        // Cancelled by a failure before this file, or with the run: what the body holds
        // already would otherwise still be put in place.
        if (auto err = ctx.err()) {
            reports.finished(m.file, fail(*err));
            return;
        }
        auto placed = place(m);
        if (placed) {
            reports.finished(m.file, placed);
        } else if (ctx.done()) {
            reports.finished(m.file, fail(*ctx.err()));
            return;
        } else if (placed.error().kind() == ErrorKind::Final) {
            reports.finished(m.file, fail(fileFailure(names[m.file], placed.error())));
        } else {
            tools.transport.log(clipped(names[m.file]) + ": from " + where + ": " + placed.error().text() +
                                "; from its own copy");
            reports.givenBack(m.file);
        }
        if (stream.broken()) return;  // what is left of the run goes back with the job
    }
}

}  // namespace runegate
