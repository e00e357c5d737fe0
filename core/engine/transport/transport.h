#pragma once
// Every request of the engine: one GET with the engine's two headers, the answers it takes
// (a 200, or a 206 for exactly the range asked), the update folder's addresses tried in turn
// when a host fails, the idle limit on transfers and the download cap on bodies.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/engine/log/run_log.h"
#include "core/engine/transport/address_list.h"
#include "core/engine/transport/byte_range.h"
#include "core/engine/transport/rate_limiter.h"
#include "core/platform/http.h"

namespace runegate {

// Marks the failure of a request that the server answered with another status than 200 (or
// a 206 for another range than the one asked); no text of its own.
const Error& errHttpStatus();

// One request to the update folder.
struct Request {
    std::string reference;  // relative to the update folder, or an absolute address
    std::string query;      // appended as it is ("?h=...")
    // When positive, bounds the whole exchange, reading of the body included.
    std::chrono::nanoseconds limit{0};
    // Downloads (game files, pack indexes, bundles, the launcher): a transfer that delivers
    // nothing at all for the transport's idle limit fails, and the body is the bytes exactly as
    // the server keeps them, no content coding undone (they are checked and bounded here).
    bool download = false;
    // Asks for these bytes alone; a 206 whose Content-Range names exactly them (and objectSize,
    // when known) answers, and so does a 200, carrying the whole object (a host that ignores Range).
    std::optional<ByteRange> range;
    std::optional<std::int64_t> objectSize;
};

// A response and the address that gave it (its index in the list asked).
struct Served {
    HttpResponse response;
    std::size_t address = 0;
};

class Transport {
public:
    // log may be null. cap is shared by every body read of the downloads.
    Transport(std::shared_ptr<HttpClient> http, std::shared_ptr<RunLog> log, RateLimiter& cap,
              std::chrono::seconds idleLimit);

    // One GET of url. Only a final status of exactly 200 succeeds, or a 206 as Request says; a
    // positive idle limit fails the transfer once no byte at all has arrived for that long.
    Result<HttpResponse> get(const Context& ctx, const std::string& url, const Request& request) const;
    // request at the first address of sources that answers, moving on after each host
    // failure; a read of the body that fails marks its address failed too, so that the next
    // attempt goes elsewhere. Any other failure is the answer.
    Result<Served> getFrom(const Context& ctx, const std::shared_ptr<AddressList>& sources, const Request& request) const;

    RateLimiter& cap() const { return cap_; }
    void log(std::string_view line) const;

private:
    std::shared_ptr<HttpClient> http_;
    std::shared_ptr<RunLog> log_;
    RateLimiter& cap_;
    std::chrono::seconds idleLimit_;
};

}  // namespace runegate
