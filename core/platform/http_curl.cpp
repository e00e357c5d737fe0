// HttpClient on libcurl. libcurl pushes data through a callback while the engine pulls, so
// each body drives its own multi handle from read(): perform and poll until the write
// callback has delivered bytes or the transfer has ended. The callback keeps what read() has
// not taken yet in a buffer of fixed size and pauses the transfer when that is full.

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/platform/http.h"

namespace runegate {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto pollSlice = std::chrono::milliseconds(100);  // how soon a cancellation is seen
constexpr long receiveBuffer = 128 * 1024;                 // libcurl's, per transfer
// Unread body kept per transfer: one receive buffer. What libcurl keeps back when it is paused
// is at most the rest of one receive buffer, so once read() has emptied the hold it takes all
// of that at once, and libcurl never pauses and copies it again.
constexpr std::size_t holdLimit = receiveBuffer;
// The largest response head accepted, as WinHTTP's default; libcurl refuses a single header
// line past 100 KB itself, and reports that as running out of memory.
constexpr std::size_t headLimit = 64 * 1024;
constexpr std::size_t idleLimit = 16;                      // transfers kept for reuse
constexpr const char* headTooLarge = "response head too large";
constexpr const char* insecureRedirect = "redirect from https to http refused";

// A header's value without the blanks around it and the line's end.
std::string trimmed(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' || value.back() == '\n'))
        value.remove_suffix(1);
    return std::string(value);
}

// What a player can be told of a failed transfer, by libcurl's code.
Fault faultOf(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST: return Fault::NoSuchServer;
        case CURLE_COULDNT_CONNECT: return Fault::ConnectionRefused;
        case CURLE_OPERATION_TIMEDOUT: return Fault::NoAnswer;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING: return Fault::ConnectionClosed;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT: return Fault::UnusableAddress;
        case CURLE_PEER_FAILED_VERIFICATION: return Fault::Untrusted;
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING: return Fault::BadAnswer;
        default: return Fault::ConnectionFailed;
    }
}

bool isHttps(std::string_view url) {
    return url.size() >= 8 && strncasecmp(url.data(), "https://", 8) == 0;
}

// Whether a variable that can give libcurl a proxy is set: only then is the transfer asked to
// tell which proxy it took.
bool proxyVariableSet() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// A proxy address as an error shows it: scheme, host and port, without user name, password
// or anything after them.
std::string shownProxy(const std::string& address) {
    std::string shown;
    CURLU* u = curl_url();
    if (curl_url_set(u, CURLUPART_URL, address.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            shown = std::string(scheme) + "://" + host;
            if (curl_url_get(u, CURLUPART_PORT, &port, 0) == CURLUE_OK) shown += std::string(":") + port;
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return shown.empty() ? std::string("(an address that can't be read)") : clipped(shown, 200);
}

// A multi handle with its one easy handle, and the buffer for the body not yet read. Kept for
// reuse: the connection cache lives in the multi handle, so reusing the pair keeps connections
// alive between requests; the buffer is made once.
struct Transfer {
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    std::vector<char> hold = std::vector<char>(holdLimit);
    ~Transfer() {
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
    }
};

// Keeps finished transfers, and so their connections, for the next requests: enough for
// every download a run keeps in flight.
class Pool {
public:
    std::unique_ptr<Transfer> take() {
        std::lock_guard lock(mu_);
        if (idle_.empty()) return std::make_unique<Transfer>();
        auto t = std::move(idle_.back());
        idle_.pop_back();
        return t;
    }
    void give(std::unique_ptr<Transfer> t) {
        std::lock_guard lock(mu_);
        if (idle_.size() < idleLimit) idle_.push_back(std::move(t));
    }

private:
    std::mutex mu_;
    std::vector<std::unique_ptr<Transfer>> idle_;
};

class CurlBody : public Reader {
public:
    CurlBody(std::shared_ptr<Pool> pool, std::unique_ptr<Transfer> t, Context ctx, const HttpRequest& req)
        : pool_(std::move(pool)), t_(std::move(t)), ctx_(std::move(ctx)), url_(req.url), idle_(req.idleTimeout),
          secure_(isHttps(req.url)) {}

    ~CurlBody() override {
        curl_multi_remove_handle(t_->multi, t_->easy);
        curl_slist_free_all(headers_);
        pool_->give(std::move(t_));
    }

    Status start(const HttpRequest& req) {
        CURL* e = t_->easy;
        curl_easy_reset(e);
        for (const auto& h : req.headers) headers_ = curl_slist_append(headers_, (h.name + ": " + h.value).c_str());
        curl_easy_setopt(e, CURLOPT_URL, req.url.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect may never take an https request to plain http, where anyone on the way
        // could answer in the server's name.
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure_ ? "https" : "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
        if (req.decodeContent) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, receiveBuffer);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf_);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlBody::onWrite);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlBody::onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        if (proxyVariableSet()) {
            // libcurl 7.88 has no CURLINFO_USED_PROXY (8.7): which proxy it took for this
            // address, after no_proxy, it says only in its informational lines.
            curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &CurlBody::onDebug);
            curl_easy_setopt(e, CURLOPT_DEBUGDATA, this);
            curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
        }
        if (CURLMcode rc = curl_multi_add_handle(t_->multi, e); rc != CURLM_OK)
            return failure(curl_multi_strerror(rc), ErrorKind::Transient, Fault::ConnectionFailed);
        while (!headDone_ && !done_) {
            if (auto ok = pump(); !ok) return ok;
        }
        // A failure after a complete head belongs to the body: read() hands over what did
        // arrive first, as it would had the failure come later.
        if (done_ && result_ != CURLE_OK && !headDone_) return failure(errorText());
        return {};
    }

    const std::string& contentRange() const { return contentRange_; }

    int status() const {
        long code = 0;
        curl_easy_getinfo(t_->easy, CURLINFO_RESPONSE_CODE, &code);
        return static_cast<int>(code);
    }

    Result<std::size_t> read(std::span<char> buffer) override {
        while (pos_ == end_) {
            if (done_) {
                if (result_ != CURLE_OK) return failure(errorText());
                return std::size_t{0};
            }
            if (paused_) {
                paused_ = false;
                curl_easy_pause(t_->easy, CURLPAUSE_CONT);  // may deliver the held chunk at once
                continue;
            }
            if (auto ok = pump(); !ok) return fail(ok.error());
        }
        std::size_t n = std::min(buffer.size(), end_ - pos_);
        std::memcpy(buffer.data(), hold_.data() + pos_, n);
        pos_ += n;
        if (pos_ == end_) pos_ = end_ = 0;  // emptied: the next pieces go to the front
        return n;
    }

private:
    // libcurl hands the body over in small pieces. Keeping a receive buffer's worth of them
    // unread before pausing spares libcurl from copying into its pause buffers and replaying
    // them piece by piece.
    static size_t onWrite(char* data, size_t size, size_t count, void* self) {
        auto* body = static_cast<CurlBody*>(self);
        std::size_t n = size * count;
        if (!body->makeRoom(n)) {
            body->paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        std::memcpy(body->hold_.data() + body->end_, data, n);
        body->end_ += n;
        body->lastByte_ = Clock::now();
        return n;
    }

    // Room for n more bytes after the unread ones, or false when the hold is too full.
    // read() lets libcurl go on only once it has emptied the hold, so nothing needs moving.
    bool makeRoom(std::size_t n) {
        if (end_ + n <= hold_.size()) return true;
        if (end_ > 0) return false;
        hold_.resize(n);  // a piece larger than the hold never waits for an empty one
        return true;
    }

    // Watches the header blocks go by: the head is complete at the blank line of a final
    // response (not 1xx, and not a redirect that libcurl is about to follow).
    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto* body = static_cast<CurlBody*>(self);
        std::string_view line(data, size * count);
        body->lastByte_ = Clock::now();
        body->headBytes_ += line.size();
        if (body->headBytes_ > headLimit) {
            body->headTooLarge_ = true;
            return 0;  // ends the transfer
        }
        if (line.starts_with("HTTP/")) {
            auto sp = line.find(' ');
            body->blockStatus_ = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
            body->blockRedirects_ = false;
            body->contentRange_.clear();  // only the final response's counts
            body->headBytes_ = line.size();  // each response of a redirect chain has its own head
        } else if (line.size() >= 14 && strncasecmp(line.data(), "content-range:", 14) == 0) {
            body->contentRange_ = trimmed(line.substr(14));
        } else if (line.size() >= 9 && strncasecmp(line.data(), "location:", 9) == 0) {
            int code = body->blockStatus_;
            body->blockRedirects_ = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
        } else if (line == "\r\n" || line == "\n") {
            if (body->blockStatus_ >= 200 && !body->blockRedirects_) body->headDone_ = true;
        }
        return size * count;
    }

    // Catches libcurl's line "Uses proxy env variable http_proxy == 'http://...'", which it
    // writes once it has chosen that variable's proxy for this transfer (not for the
    // variable no_proxy, which it names the same way).
    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        if (type != CURLINFO_TEXT) return 0;
        constexpr std::string_view lead = "Uses proxy env variable ";
        std::string_view line(data, size);
        if (!line.starts_with(lead)) return 0;
        line.remove_prefix(lead.size());
        const auto equals = line.find(" == '");
        const auto close = line.rfind('\'');
        if (equals == std::string_view::npos || close == std::string_view::npos || close < equals + 5) return 0;
        std::string name(line.substr(0, equals));
        if (strcasecmp(name.c_str(), "no_proxy") == 0) return 0;
        auto* body = static_cast<CurlBody*>(self);
        body->proxyVariable_ = std::move(name);
        body->proxy_ = std::string(line.substr(equals + 5, close - equals - 5));
        return 0;
    }

    // Whether the transfer went to a proxy and never got a connection to it: the proxy,
    // not the server, could not be reached.
    bool proxyUnreached() const {
        if (proxy_.empty()) return false;
        curl_off_t connected = 0;
        curl_easy_getinfo(t_->easy, CURLINFO_CONNECT_TIME_T, &connected);
        return connected == 0;
    }

    // One step of the transfer: let libcurl work, then wait a little for the socket.
    Status pump() {
        int running = 0;
        curl_multi_perform(t_->multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(t_->multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                done_ = true;
                result_ = msg->data.result;
            }
        }
        if (done_ || pos_ < end_ || paused_) return {};
        if (auto err = ctx_.err()) return fail(Error::wrap(transportPrefix(url_), *err));
        auto now = Clock::now();
        if (idle_.count() > 0 && now - lastByte_ >= idle_)
            return failure(proxyFailure("no data received for " + std::to_string(idle_.count()) + " s"),
                           ErrorKind::Transient, Fault::NoAnswer);
        auto wait = pollSlice;
        if (auto deadline = ctx_.deadline())
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*deadline - now));
        curl_multi_poll(t_->multi, nullptr, 0, static_cast<int>(std::max<long long>(wait.count(), 0)), nullptr);
        return {};
    }

    std::string errorText() const {
        if (headTooLarge_ || (result_ == CURLE_OUT_OF_MEMORY && !headDone_)) return headTooLarge;
        if (result_ == CURLE_UNSUPPORTED_PROTOCOL && secure_ && redirected()) return insecureRedirect;
        std::string text = errbuf_[0] ? std::string(errbuf_) : std::string(curl_easy_strerror(result_));
        const bool unreachable = result_ == CURLE_COULDNT_CONNECT || result_ == CURLE_COULDNT_RESOLVE_PROXY ||
                                 result_ == CURLE_OPERATION_TIMEDOUT;
        return unreachable ? proxyFailure(std::move(text)) : text;
    }

    // why, preceded by the proxy's address when the transfer never reached its proxy: libcurl
    // words that failure as it words the server's ("Failed to connect to 127.0.0.1 port 3128").
    std::string proxyFailure(std::string why) const {
        if (!proxyUnreached()) return why;
        return "could not reach the proxy " + shownProxy(proxy_) + " (from " + proxyVariable_ + "): " + why;
    }

    bool redirected() const {
        long count = 0;
        curl_easy_getinfo(t_->easy, CURLINFO_REDIRECT_COUNT, &count);
        return count > 0 || blockRedirects_;
    }

    // The transfer's own failure, as libcurl ended it (why: errorText()).
    std::unexpected<Error> failure(const std::string& why) const {
        // A refused redirect, an oversized head or an address no server could answer is
        // definite; anything else is the connection or the line failing.
        const bool definite = why == headTooLarge || why == insecureRedirect ||
                              result_ == CURLE_UNSUPPORTED_PROTOCOL || result_ == CURLE_URL_MALFORMAT;
        Fault fault = faultOf(result_);
        if (why == headTooLarge) fault = Fault::BadAnswer;
        if (why == insecureRedirect) fault = Fault::Untrusted;
        return failure(why, definite ? ErrorKind::Definite : ErrorKind::Transient, fault);
    }
    std::unexpected<Error> failure(const std::string& why, ErrorKind kind, Fault fault) const {
        return fail(transportPrefix(url_) + why, kind, fault);
    }

    std::shared_ptr<Pool> pool_;
    std::unique_ptr<Transfer> t_;
    Context ctx_;
    std::string url_;
    std::chrono::seconds idle_;
    bool secure_;
    curl_slist* headers_ = nullptr;
    char errbuf_[CURL_ERROR_SIZE] = {};
    std::vector<char>& hold_ = t_->hold;  // the unread body is hold_[pos_, end_)
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool paused_ = false;
    bool headDone_ = false;
    bool done_ = false;
    CURLcode result_ = CURLE_OK;
    int blockStatus_ = 0;
    bool blockRedirects_ = false;
    std::string contentRange_;   // of the response head now arriving, then of the final one
    std::size_t headBytes_ = 0;  // of the response head now arriving
    bool headTooLarge_ = false;
    std::string proxy_;          // the proxy libcurl took from the environment, as given there
    std::string proxyVariable_;  // the variable that named it
    Clock::time_point lastByte_ = Clock::now();
};

class CurlClient : public HttpClient {
public:
    CurlClient() {
        static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        (void)initialised;
    }

    Result<HttpResponse> get(const Context& ctx, const HttpRequest& request) override {
        if (auto bad = checkUrl(request.url); !bad) return fail(bad.error());
        auto body = std::make_unique<CurlBody>(pool_, pool_->take(), ctx, request);
        if (auto ok = body->start(request); !ok) return fail(ok.error());
        HttpResponse response;
        response.status = body->status();
        response.contentRange = body->contentRange();
        response.body = std::move(body);
        return response;
    }

private:
    static Status checkUrl(const std::string& url) {
        CURLU* u = curl_url();
        CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0);
        curl_url_cleanup(u);
        if (rc != CURLUE_OK)
            return fail(transportPrefix(url) + curl_url_strerror(rc), ErrorKind::Definite, Fault::UnusableAddress);
        return {};
    }

    std::shared_ptr<Pool> pool_ = std::make_shared<Pool>();
};

}  // namespace

std::shared_ptr<HttpClient> newHttpClient() { return std::make_shared<CurlClient>(); }

}  // namespace runegate
