// Requests to the update folder at whichever of its addresses answers.

#include "core/engine/engine.h"
#include "core/engine/host_failure.h"
#include "core/paths/url.h"

namespace runegate {

namespace {

// A body whose failed read (a stall, a broken connection) marks its address failed, unless
// the caller gave up: the next attempt then starts at the next address.
class WatchedBody : public Reader {
public:
    // Keeps its own share of the list, so that a late read failure still has a list to mark,
    // whatever the engine holds by then.
    WatchedBody(std::unique_ptr<Reader> body, std::shared_ptr<AddressList> sources, std::size_t address, Context ctx)
        : body_(std::move(body)), sources_(std::move(sources)), address_(address), ctx_(std::move(ctx)) {}

    Result<std::size_t> read(std::span<char> buffer) override {
        auto n = body_->read(buffer);
        // An end of body (zero bytes) is no failure. Repeated failures do no harm: the list moves
        // on only while address_ is still its first.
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

std::shared_ptr<AddressList> Engine::documentAddresses() {
    std::lock_guard lock(sourcesMu);
    // Made once and then shared, so an address found failed by one request is passed over by later
    // ones too.
    if (!documentSources) documentSources = std::make_shared<AddressList>(BaseURL, Mirrors);
    return documentSources;
}

std::shared_ptr<AddressList> Engine::fileAddresses() {
    {
        // This lock ends with the block because documentAddresses() takes sourcesMu itself;
        // calling it with the lock held would lock the mutex twice on one thread.
        std::lock_guard lock(sourcesMu);
        if (fileSources) return fileSources;
    }
    return documentAddresses();
}

std::shared_ptr<AddressList> Engine::addressesFor(const Manifest& manifest) {
    std::vector<std::string> others = Mirrors;
    others.insert(others.end(), manifest.Mirrors.begin(), manifest.Mirrors.end());
    // The start index carries over because this list begins with the same addresses in the same
    // order. With main A, mirror B and a manifest naming B and C, the list is A, B, C, and index 1
    // is B in both.
    return std::make_shared<AddressList>(BaseURL, others, documentAddresses()->first());
}

Result<Engine::Served> Engine::getFrom(const Context& ctx, const std::shared_ptr<AddressList>& sources,
                                       std::string_view reference, std::string_view query,
                                       std::chrono::nanoseconds limit, std::chrono::seconds idle, bool stored,
                                       std::string_view range) {
    const std::vector<std::string>& addresses = sources->addresses();
    // Read once, so that other threads moving the start can't make this loop skip or repeat an
    // address. With three addresses and start 2, the order is 2, 0, 1.
    const std::size_t start = sources->first();
    std::optional<Error> failure;
    std::string tried;
    for (std::size_t k = 0; k < addresses.size(); ++k) {
        const std::size_t i = (start + k) % addresses.size();
        std::string url = JoinURL(addresses[i], reference) + std::string(query);
        if (url == tried) break;  // an absolute reference names one place, whichever the address
        auto response = get(ctx, url, limit, idle, stored, range);
        if (response) {
            response->body = std::make_unique<WatchedBody>(std::move(response->body), sources, i, ctx);
            return Served{std::move(*response), i};
        }
        // Only a failure of the host is worth another address; other errors, and a caller who gave
        // up, end the request at once.
        if (ctx.done() || !hostFailed(response.error())) return fail(response.error());
        sources->failed(i);
        if (addresses.size() > 1) log("address failed: " + response.error().text());
        failure = response.error();
        tried = std::move(url);
    }
    // No address is left to try, or the next would give the same URL: the last host failure is the
    // one reported.
    return fail(*failure);
}

std::string Engine::servedBy() {
    auto sources = documentAddresses();
    return sources->addresses()[sources->first()];
}

void Engine::log(std::string_view line) {
    if (Log) Log->write(line);
}

}  // namespace runegate
