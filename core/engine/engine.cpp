#include "core/engine/engine.h"

#include <thread>

#include "core/engine/host_failure.h"
#include "core/platform/fs.h"
#include "core/version.h"

namespace runegate {

std::unique_ptr<Engine> NewEngine(std::string root, std::string baseURL) {
    auto e = std::make_unique<Engine>();
    e->CacheFile = joinPath(root, "Runegate.cache");
    e->TrustFile = joinPath(root, "Runegate.trust");
    e->Root = std::move(root);
    e->BaseURL = std::move(baseURL);
    e->HTTP = newHttpClient();
    e->RetryWait = [](std::chrono::seconds s) { std::this_thread::sleep_for(s); };
    return e;
}

Result<HttpResponse> Engine::get(const Context& ctx, const std::string& url, std::chrono::nanoseconds limit,
                                 std::chrono::seconds idle, bool stored, std::optional<ByteRange> range) {
    // The derived context outlives this call inside the response, so the limit also bounds
    // the caller's reading of the body.
    Context requestCtx = limit.count() > 0 ? ctx.withTimeout(limit) : ctx;
    HttpRequest request{url, {{"Cache-Control", "no-cache"}, {"User-Agent", RUNEGATE_USER_AGENT}}, idle, !stored};
    if (range) request.headers.push_back({"Range", rangeHeaderValue(*range)});
    auto response = HTTP->get(requestCtx, request);
    if (!response) return response;
    if (range && response->status == 206) {
        if (contentRangeMatches(response->contentRange, *range)) return response;
        return fail(Error::wrap(clipped(url) + ": HTTP 206 for another range (" + clipped(response->contentRange, 64) +
                                    ") than " + rangeHeaderValue(*range),
                                errHttpStatus(), ErrorKind::Definite));
    }
    if (response->status != 200) {
        // A host that is unwell may answer later or elsewhere; a 404 or a refusal is the folder's answer.
        const ErrorKind kind = isHostStatus(response->status) ? ErrorKind::Transient : ErrorKind::Definite;
        return fail(Error::wrap(clipped(url) + ": HTTP " + std::to_string(response->status), errHttpStatus(), kind));
    }
    return response;
}

const Error& errHttpStatus() {
    static const Error status("");
    return status;
}

}  // namespace runegate
