// HttpClient on WinHTTP, synchronous mode. WinHTTP pulls already, so a body read is one
// WinHttpQueryDataAvailable and one WinHttpReadData. The time limit and the idle limit
// become WinHTTP's own timeouts, narrowed before every blocking call. Cancellation is seen
// before each call: a synchronous call that is already waiting can't be interrupted under
// Wine (closing the handle from another thread does not wake it).
//
// WinHTTP's automatic decompression (WINHTTP_OPTION_DECOMPRESSION) is refused under Wine,
// so the client asks for gzip itself and undoes a gzip content coding with zlib.

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cwchar>
#include <optional>

#include "core/platform/gunzip.h"
#include "core/platform/http.h"
#include "core/platform/utf16.h"
#include "core/version.h"

namespace runegate {

namespace {

using Clock = std::chrono::steady_clock;
// The largest response head accepted: WinHTTP's default, set explicitly because Wine does
// not enforce it (checked again after the head has arrived).
constexpr DWORD headLimit = 64 * 1024;

struct Handle {
    HINTERNET h = nullptr;
    Handle() = default;
    explicit Handle(HINTERNET handle) : h(handle) {}
    Handle(Handle&& o) noexcept : h(o.h) { o.h = nullptr; }
    Handle& operator=(Handle&& o) noexcept {
        std::swap(h, o.h);
        return *this;
    }
    ~Handle() {
        if (h) WinHttpCloseHandle(h);
    }
};

std::string winhttpErrorText(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT:
        case WSAETIMEDOUT: return "the operation timed out";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server name could not be resolved";
        case ERROR_WINHTTP_CANNOT_CONNECT: return "could not connect to the server";
        case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection was reset";
        case ERROR_WINHTTP_REDIRECT_FAILED: return "too many redirects, or a redirect to another protocol";
        case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW: return "response head too large";
        case ERROR_WINHTTP_SECURE_FAILURE: return "the server's certificate could not be verified";
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return "the server's certificate names another host";
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "unsupported protocol scheme";
        case ERROR_WINHTTP_INVALID_URL: return "invalid URL";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "invalid server response";
        default: break;
    }
    wchar_t* buf = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                             GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    if (n > 0 && buf) {
        std::string text = u8(std::wstring_view(buf, n));
        LocalFree(buf);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
        if (!text.empty()) return text;
    }
    return windowsErrorText(code);
}

// What a player can be told of a failed call, by WinHTTP's code.
Fault faultOf(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return Fault::NoSuchServer;
        case ERROR_WINHTTP_CANNOT_CONNECT: return Fault::ConnectionRefused;
        case ERROR_WINHTTP_TIMEOUT:
        case WSAETIMEDOUT: return Fault::NoAnswer;
        case ERROR_WINHTTP_CONNECTION_ERROR: return Fault::ConnectionClosed;
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
        case ERROR_WINHTTP_INVALID_URL: return Fault::UnusableAddress;
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return Fault::Untrusted;
        case ERROR_WINHTTP_REDIRECT_FAILED:
        case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return Fault::BadAnswer;
        default: return Fault::ConnectionFailed;
    }
}

// Narrows every WinHTTP timeout to what is left of the deadline and to the idle limit.
void narrowTimeouts(HINTERNET request, const Context& ctx, std::chrono::seconds idle) {
    auto limit = std::chrono::milliseconds::max();
    if (idle.count() > 0) limit = idle;
    if (auto deadline = ctx.deadline())
        limit = std::min(limit, std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()));
    int ms = 0;  // 0: no limit
    if (limit != std::chrono::milliseconds::max()) ms = static_cast<int>(std::clamp<long long>(limit.count(), 1, INT_MAX));
    WinHttpSetTimeouts(request, ms, ms, ms, ms);
    // Waiting for the response head has a timeout of its own that WinHttpSetTimeouts leaves alone.
    DWORD headMs = ms == 0 ? INFINITE : static_cast<DWORD>(ms);
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headMs, sizeof headMs);
}

// A call that failed before anything was sent: the address or the handles.
std::unexpected<Error> failBefore(const std::string& url, DWORD code) {
    return fail(transportPrefix(url) + winhttpErrorText(code), ErrorKind::Definite, faultOf(code));
}

// A call that failed once the deadline had passed failed because of it (WinHTTP's own
// timeout, or under Wine the socket's), and says so with the deadline's own error.
std::unexpected<Error> failAfter(const Context& ctx, const std::string& url, DWORD code) {
    if (auto err = ctx.err()) return fail(Error::wrap(transportPrefix(url), *err));
    return fail(transportPrefix(url) + winhttpErrorText(code), ErrorKind::Transient, faultOf(code));
}

// The proxy a request went to, as the system names it ("proxy.example.net:3128"), or empty
// when it went straight to the server or that can't be told. With automatic proxy settings
// (Windows 8.1 on) WinHTTP says which proxy it chose for the request; a session on the
// default settings (netsh winhttp) uses their proxy unless a bypass list is set, which this
// does not try to match. Wine answers neither question, and its automatic sessions take no
// proxy at all.
std::string requestProxy(HINTERNET request, bool automatic) {
    WINHTTP_PROXY_RESULT_ENTRY entry{};
    DWORD size = sizeof entry;
    if (WinHttpQueryOption(request, WINHTTP_OPTION_PROXY_RESULT_ENTRY, &entry, &size)) {
        if (!entry.fProxy || entry.pwszProxy == nullptr) return {};
        return u8(entry.pwszProxy) + ":" + std::to_string(entry.ProxyPort);
    }
    if (automatic) return {};
    WINHTTP_PROXY_INFO info{};
    if (!WinHttpGetDefaultProxyConfiguration(&info)) return {};
    std::string proxy;
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy != nullptr &&
        (info.lpszProxyBypass == nullptr || *info.lpszProxyBypass == L'\0'))
        proxy = u8(info.lpszProxy);
    if (info.lpszProxy) GlobalFree(info.lpszProxy);
    if (info.lpszProxyBypass) GlobalFree(info.lpszProxyBypass);
    return clipped(proxy, 200);
}

// Sending failed: when the request went to a proxy that could not be reached, the error says
// so, with the proxy's address; WinHTTP words that failure as it words the server's.
std::unexpected<Error> failToSend(const Context& ctx, const std::string& url, DWORD code, HINTERNET request,
                                  bool automatic) {
    if (!ctx.err() && (code == ERROR_WINHTTP_CANNOT_CONNECT || code == ERROR_WINHTTP_NAME_NOT_RESOLVED)) {
        const std::string proxy = requestProxy(request, automatic);
        if (!proxy.empty()) {
            const std::string why = code == ERROR_WINHTTP_CANNOT_CONNECT ? "no connection could be made"
                                                                         : "its name could not be resolved";
            return fail(transportPrefix(url) + "could not reach the proxy " + proxy + " (the system's proxy setting): " + why,
                        ErrorKind::Transient);
        }
    }
    return failAfter(ctx, url, code);
}

class WinHttpBody : public Reader {
public:
    WinHttpBody(Handle connection, Handle request, Context ctx, const HttpRequest& req)
        : connection_(std::move(connection)), request_(std::move(request)), ctx_(std::move(ctx)), url_(req.url),
          idle_(req.idleTimeout), expected_(contentLength(request_.h)) {}

    Result<std::size_t> read(std::span<char> buffer) override {
        if (auto err = ctx_.err()) return fail(Error::wrap(transportPrefix(url_), *err));
        narrowTimeouts(request_.h, ctx_, idle_);
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request_.h, &available)) return failure(GetLastError());
        if (available == 0) return endOfBody();
        DWORD want = static_cast<DWORD>(std::min<std::size_t>({buffer.size(), available, 1u << 30}));
        DWORD got = 0;
        if (!WinHttpReadData(request_.h, buffer.data(), want, &got)) return failure(GetLastError());
        received_ += got;
        return static_cast<std::size_t>(got);
    }

private:
    // WinHTTP ends a body quietly when the server closes the connection early; the
    // announced length tells that apart from the real end.
    Result<std::size_t> endOfBody() const {
        if (expected_ && received_ < *expected_)
            return fail(transportPrefix(url_) + "the connection closed with " + std::to_string(*expected_ - received_) +
                            " bytes of the body not received",
                        ErrorKind::Transient, Fault::ConnectionClosed);
        return std::size_t{0};
    }

    static std::optional<std::uint64_t> contentLength(HINTERNET request) {
        wchar_t value[32] = {};
        DWORD size = sizeof value;
        if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, value, &size,
                                 WINHTTP_NO_HEADER_INDEX))
            return std::nullopt;
        wchar_t* end = nullptr;
        std::uint64_t n = std::wcstoull(value, &end, 10);
        if (end == value || *end != L'\0') return std::nullopt;
        return n;
    }

    std::unexpected<Error> failure(DWORD code) const { return failAfter(ctx_, url_, code); }

    Handle connection_;
    Handle request_;
    Context ctx_;
    std::string url_;
    std::chrono::seconds idle_;
    std::optional<std::uint64_t> expected_;  // Content-Length, when the server sent one
    std::uint64_t received_ = 0;
};

// A body with a gzip content coding, decoded on the way out.
class DecodedBody : public Reader {
public:
    explicit DecodedBody(std::unique_ptr<Reader> raw) : raw_(std::move(raw)) {}
    Status open() {
        auto gz = openGunzip(*raw_);
        if (!gz) return fail(gz.error());
        decoded_ = std::move(*gz);
        return {};
    }
    Result<std::size_t> read(std::span<char> buffer) override { return decoded_->read(buffer); }

private:
    std::unique_ptr<Reader> raw_;
    std::unique_ptr<Reader> decoded_;
};

class WinHttpClient : public HttpClient {
public:
    WinHttpClient() {
        session_ = Handle(WinHttpOpen(L"" RUNEGATE_USER_AGENT, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session_.h) {  // older systems and Wine without automatic proxy support
            automatic_ = false;
            session_ = Handle(WinHttpOpen(L"" RUNEGATE_USER_AGENT, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                          WINHTTP_NO_PROXY_BYPASS, 0));
        }
    }

    Result<HttpResponse> get(const Context& ctx, const HttpRequest& req) override {
        auto fail_ = [&](DWORD code) { return failBefore(req.url, code); };
        if (auto err = ctx.err()) return fail(Error::wrap(transportPrefix(req.url), *err));

        std::wstring url = u16(req.url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = parts.dwSchemeLength = 1;
        if (url.empty() || !WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return fail_(GetLastError());
        if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
            return fail_(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
        std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
        path += std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (path.empty()) path = L"/";

        Handle connection(WinHttpConnect(session_.h, host.c_str(), parts.nPort, 0));
        if (!connection.h) return fail_(GetLastError());
        DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
        Handle request(WinHttpOpenRequest(connection.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                          WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
        if (!request.h) return fail_(GetLastError());

        DWORD maxRedirects = 10;
        WinHttpSetOption(request.h, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &maxRedirects, sizeof maxRedirects);
        // A redirect may never take an https request to plain http, where anyone on the way
        // could answer in the server's name. That is WinHTTP's default redirect policy, which
        // hands such a redirect back (refused below); it is not set again because Wine then
        // fails every https request.
        DWORD maxHead = headLimit;
        WinHttpSetOption(request.h, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &maxHead, sizeof maxHead);
        std::wstring headers;
        for (const auto& h : req.headers) headers += u16(h.name + ": " + h.value + "\r\n");
        if (req.decodeContent) headers += L"Accept-Encoding: gzip\r\n";
        narrowTimeouts(request.h, ctx, req.idleTimeout);
        if (!WinHttpSendRequest(request.h, headers.c_str(), static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
            return failToSend(ctx, req.url, GetLastError(), request.h, automatic_);
        if (!WinHttpReceiveResponse(request.h, nullptr)) return failAfter(ctx, req.url, GetLastError());

        DWORD status = 0, size = sizeof status;
        WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                            &status, &size, WINHTTP_NO_HEADER_INDEX);
        if (headSize(request.h) > headLimit) return fail_(ERROR_WINHTTP_HEADER_SIZE_OVERFLOW);
        if (parts.nScheme == INTERNET_SCHEME_HTTPS && status >= 300 && status < 400 && redirectsToHttp(request.h))
            return fail(transportPrefix(req.url) + "redirect from https to http refused", ErrorKind::Definite,
                        Fault::Untrusted);
        bool gzipped = contentEncoding(request.h) == L"gzip";

        HttpResponse response;
        response.status = static_cast<int>(status);
        response.contentRange = contentRange(request.h);
        response.body = std::make_unique<WinHttpBody>(std::move(connection), std::move(request), ctx, req);
        if (gzipped && status == 200 && req.decodeContent) {
            auto decoded = std::make_unique<DecodedBody>(std::move(response.body));
            if (auto ok = decoded->open(); !ok) return fail(ok.error());
            response.body = std::move(decoded);
        }
        return response;
    }

private:
    static DWORD headSize(HINTERNET request) {
        DWORD size = 0;
        WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                            &size, WINHTTP_NO_HEADER_INDEX);
        return size / sizeof(wchar_t);
    }

    static bool redirectsToHttp(HINTERNET request) {
        DWORD size = 0;
        WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                            WINHTTP_NO_HEADER_INDEX);
        if (size == 0) return false;  // no Location at all
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                                 WINHTTP_NO_HEADER_INDEX))
            return false;
        return _wcsnicmp(value.c_str(), L"http:", 5) == 0;
    }

    static std::string contentRange(HINTERNET request) {
        wchar_t value[128] = {};  // "bytes a-b/z" with numbers of 19 digits at most
        DWORD size = sizeof value;
        if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_RANGE, WINHTTP_HEADER_NAME_BY_INDEX, value, &size,
                                 WINHTTP_NO_HEADER_INDEX))
            return {};
        return u8(std::wstring_view(value, size / sizeof(wchar_t)));
    }

    static std::wstring contentEncoding(HINTERNET request) {
        wchar_t value[64] = {};
        DWORD size = sizeof value;
        if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_ENCODING, WINHTTP_HEADER_NAME_BY_INDEX, value, &size,
                                 WINHTTP_NO_HEADER_INDEX))
            return {};
        std::wstring enc(value, size / sizeof(wchar_t));
        for (auto& c : enc) c = static_cast<wchar_t>(towlower(c));
        return enc;
    }

    Handle session_;
    bool automatic_ = true;  // the session takes the system's automatic proxy settings
};

}  // namespace

std::shared_ptr<HttpClient> newHttpClient() { return std::make_shared<WinHttpClient>(); }

}  // namespace runegate
