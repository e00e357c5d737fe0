/*
 * Sends GETs and turns each outcome into a response or an error with a kind and a fault. get makes
 * one request and judges its status and range; getFrom joins the reference to one address after
 * another, calls get for each and wraps the body that succeeds in a WatchedBody. Failures met
 * before the body and while it is read are thus marked in the same shared AddressList, whose
 * first() is where the next getFrom starts.
 */
#include "core/engine/transport/transport.h"

#include "core/engine/transport/host_failure.h"
#include "core/paths/url.h"
#include "core/platform/shown_address.h"
#include "core/version.h"

namespace runegate {

namespace {

// A body whose failed read (a stall, a broken connection) marks its address failed, unless
// the caller gave up: the next attempt then starts at the next address.
class WatchedBody : public Reader {
public:
    WatchedBody(std::unique_ptr<Reader> body, std::shared_ptr<AddressList> sources, std::size_t address, Context ctx)
        : body_(std::move(body)), sources_(std::move(sources)), address_(address), ctx_(std::move(ctx)) {}

    Result<std::size_t> read(std::span<char> buffer) override {
        auto n = body_->read(buffer);
        // ctx_ is the context the caller passed to getFrom, not the one get derives from it, so a
        // body cut off by request.limit still counts against the address.
        if (!n && !ctx_.done()) sources_->failed(address_);
        return n;
    }

private:
    std::unique_ptr<Reader> body_;
    std::shared_ptr<AddressList> sources_;
    std::size_t address_;
    Context ctx_;
};

}  // namespace

const Error& errHttpStatus() {
    static const Error status("");
    return status;
}

Transport::Transport(std::shared_ptr<HttpClient> http, std::shared_ptr<RunLog> log, RateLimiter& cap,
                     std::chrono::seconds idleLimit)
    : http_(std::move(http)), log_(std::move(log)), cap_(cap), idleLimit_(idleLimit) {}

Result<HttpResponse> Transport::get(const Context& ctx, const std::string& url, const Request& request) const {
    // The derived context outlives this call inside the response, so the limit also bounds
    // the caller's reading of the body.
    Context requestCtx = request.limit.count() > 0 ? ctx.withTimeout(request.limit) : ctx;
    const auto idle = request.download ? idleLimit_ : std::chrono::seconds(0);
    HttpRequest http{url, {{"Cache-Control", "no-cache"}, {"User-Agent", RUNEGATE_USER_AGENT}}, idle, !request.download};
    if (request.range) http.headers.push_back({"Range", rangeHeaderValue(*request.range)});
    auto response = http_->get(requestCtx, http);
    if (!response) return response;
    // A 206 that nobody asked for skips this block and fails below like other statuses.
    if (request.range && response->status == 206) {
        if (contentRangeMatches(response->contentRange, *request.range, request.objectSize)) return response;
        return fail(Error::wrap(clipped(shownAddress(url)) + ": HTTP 206 for another range (" + clipped(response->contentRange, 64) +
                                    ") than " + rangeHeaderValue(*request.range),
                                errHttpStatus(), ErrorKind::Definite, Fault::BadAnswer));
    }
    if (response->status != 200) {
        // A host that is unwell may answer later or elsewhere; a 404 or a refusal is the folder's answer.
        const bool host = isHostStatus(response->status);
        const Fault fault = host                      ? Fault::ServerUnwell
                            : response->status == 404 ? Fault::NotFound
                                                      : Fault::ServerRefused;
        return fail(Error::wrap(clipped(shownAddress(url)) + ": HTTP " + std::to_string(response->status), errHttpStatus(),
                                host ? ErrorKind::Transient : ErrorKind::Definite, fault));
    }
    // A 200 is returned even when a range was asked, so a caller who set one must look at the
    // status before taking the body for that part alone.
    return response;
}

Result<Served> Transport::getFrom(const Context& ctx, const std::shared_ptr<AddressList>& sources,
                                  const Request& request) const {
    const std::vector<std::string>& addresses = sources->addresses();
    // Read once, because failed() may move first() while the loop runs; a fixed start visits no
    // index twice. With three addresses and start 2 the order is 2, 0, 1.
    const std::size_t start = sources->first();
    std::optional<Error> failure;
    std::string tried;
    for (std::size_t k = 0; k < addresses.size(); ++k) {
        const std::size_t i = (start + k) % addresses.size();
        std::string url = JoinURL(addresses[i], request.reference) + request.query;
        if (url == tried) break;  // an absolute reference names one place, whichever the address
        auto response = get(ctx, url, request);
        if (response) {
            response->body = std::make_unique<WatchedBody>(std::move(response->body), sources, i, ctx);
            return Served{std::move(*response), i};
        }
        // Tested before failed(i), so that a caller who gave up, or an answer that isn't a host
        // failure, leaves the address unmarked.
        if (ctx.done() || !hostFailed(response.error())) return fail(response.error());
        sources->failed(i);
        if (addresses.size() > 1) log("address failed: " + response.error().text());
        failure = response.error();
        tried = std::move(url);
    }
    return fail(*failure);
}

void Transport::log(std::string_view line) const {
    if (log_) log_->write(line);
}

}  // namespace runegate
