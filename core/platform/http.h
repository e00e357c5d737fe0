#pragma once
// The HTTP client behind every request of the engine. One implementation per build:
// http_curl.cpp (libcurl) on Linux, http_winhttp.cpp (WinHTTP) on Windows.
//
// Both follow at most 10 redirects, offer a gzip content coding and undo it (unless the
// request asks for the stored bytes), and allow concurrent requests from several threads.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/context.h"
#include "core/platform/reader.h"
#include "core/platform/shown_address.h"

namespace runegate {

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequest {
    std::string url;
    std::vector<HttpHeader> headers;
    // When positive, a transfer fails once no byte at all has arrived for this long.
    std::chrono::seconds idleTimeout{0};
    // false: the body exactly as the server stores it. No content coding is asked for or
    // undone, so a host that labels a stored .gz file "Content-Encoding: gzip" changes
    // nothing, and the caller's limits count the bytes that really arrive.
    bool decodeContent = true;
};

struct HttpResponse {
    int status = 0;
    // The final response's Content-Range as sent ("bytes 100-199/1000"); empty when it had none.
    std::string contentRange;
    // The body, closed (and its connection released) when the reader is destroyed.
    // Reads fail once the request's context is cancelled or its deadline has passed.
    std::unique_ptr<Reader> body;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Sends a GET and returns once the final response head has arrived. Transport failures
    // (bad URL, name resolution, connection, TLS, time limit, cancellation) are errors whose
    // text names the URL.
    virtual Result<HttpResponse> get(const Context& ctx, const HttpRequest& request) = 0;
};

std::shared_ptr<HttpClient> newHttpClient();

// How every transport error begins: Get "<url>": , the address as texts show it (no user
// information, no query), then clipped, since a hostile manifest can make it megabytes long.
inline std::string transportPrefix(std::string_view url) { return "Get \"" + clipped(shownAddress(url)) + "\": "; }

}  // namespace runegate
