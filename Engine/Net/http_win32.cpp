// The web exchange over WinHTTP: one session, connection and request per call, each phase with
// the request's time-out; an abort flag is looked at between the phases and between reads.
#include <windows.h>
#include <winhttp.h>

#include <string>

#include "Engine/Core/strings.h"
#include "Engine/Net/http.h"

namespace eng::net {
namespace {

// Makes one blocking web exchange and hands back an HttpResponse, which carries the failure text
// in place of an exception. The address is checked first, then text is widened to UTF-16 for
// WinHTTP and the header block is narrowed again on its way back. Failed WinHTTP steps go through
// a local helper that joins the step's name to a clause made from the thread's last error, while
// refusals and cancels set the error text directly. A failure late in the exchange leaves the
// status, headers and body gathered so far in the response.
std::wstring wide(std::string_view utf8) {
    const std::u16string w = eng::to_utf16(utf8);
    return std::wstring(w.begin(), w.end());
}

// The count is in wchar_t units, not bytes. The cast works because wchar_t is 16 bits wide on
// Windows, the same as char16_t.
std::string narrow(const wchar_t* text, size_t count) {
    return eng::to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), count));
}

// What fail puts after the failed step, from WinHTTP's error code.
std::string clause(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT: return ": timed out";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return ": the name was not found";
        case ERROR_WINHTTP_CANNOT_CONNECT: return ": could not connect";
        case ERROR_WINHTTP_CONNECTION_ERROR: return ": the connection was dropped";
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return ": the server's certificate did not check out";
        // Any other code keeps its number, so 12005 gives " (error 12005)".
        default: return eng::format(" (error %lu)", static_cast<unsigned long>(code));
    }
}

bool has_header(const HttpRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers) {
        if (eng::iequals(key, name)) return true;
    }
    return false;
}

// Closed in reverse order of opening, whichever were opened.
struct Handles {
    // Every return of http_request relies on this for its clean-up. The struct must not be copied,
    // or the same handles would be closed twice.
    ~Handles() {
        if (request) WinHttpCloseHandle(request);
        if (connection) WinHttpCloseHandle(connection);
        if (session) WinHttpCloseHandle(session);
    }
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
};

}  // namespace

HttpResponse http_request(const HttpRequest& request, const std::atomic<bool>* abort) {
    HttpResponse response;
    std::string error;
    if (!check_web_address(request.url, &error)) {
        response.error = error;
        return response;
    }
    Url url;
    // The result is not looked at, since an address the check refuses has already returned above.
    parse_url(request.url, url);
    const std::wstring agent = wide(user_agent());
    // A null flag means the call cannot be cancelled. A flag raised during a blocking WinHTTP call
    // is noticed only after that call returns.
    const auto cancelled = [&] { return abort && abort->load(); };
    const auto fail = [&](std::string_view what) {
        // The last error belongs to the thread and later system calls may overwrite it, so fail
        // has to come straight after the failed step. It is read here before the handles are
        // closed.
        response.fail(what, clause(GetLastError()));
        return response;
    };

    Handles h;
    h.session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
    if (!h.session) {
        // Windows before 8.1 does not know the automatic proxy type, so the older default type is
        // tried next.
        h.session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (!h.session) {
        response.error = "the system's web client could not start";
        return response;
    }
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (!WinHttpSetOption(h.session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
        // A system without TLS 1.3 refuses the whole mask, so 1.2 is set alone.
        protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
        WinHttpSetOption(h.session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
    }
    const int timeout_ms = int(phase_timeout_ms(request.timeout));
    // The same limit goes to resolving, connecting, sending and receiving separately, so the whole
    // exchange may last longer than one time-out.
    WinHttpSetTimeouts(h.session, timeout_ms, timeout_ms, timeout_ms, timeout_ms);

    h.connection = WinHttpConnect(h.session, wide(url.host).c_str(), url.port, 0);
    if (!h.connection) return fail("no connection");
    const std::wstring verb = wide(request.method);
    const std::wstring path = wide(url.path);
    h.request = WinHttpOpenRequest(h.connection, verb.c_str(), path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, url.secure ? WINHTTP_FLAG_SECURE : 0);
    if (!h.request) return fail("no request");
    // A redirect is not followed: the caller gets the 3xx status and its Location header as the
    // answer.
    DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(h.request, WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof redirects);

    std::string lines;
    for (const auto& [name, value] : request.headers) lines += name + ": " + value + "\r\n";
    // A body without a content type is sent as JSON. The caller's own header wins in whatever
    // letter case it was written.
    if (!request.body.empty() && !has_header(request, "content-type")) lines += "Content-Type: application/json\r\n";
    const std::wstring header_text = wide(lines);
    if (cancelled()) {
        response.error = "cancelled";
        return response;
    }
    const DWORD body_size = DWORD(request.body.size());
    // A header length of -1 makes WinHTTP measure the null-terminated text itself. The body goes
    // out whole in this call, so its size is given as the total too.
    if (!WinHttpSendRequest(h.request, header_text.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : header_text.c_str(),
                            header_text.empty() ? 0 : DWORD(-1),
                            body_size ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA, body_size,
                            body_size, 0)) {
        return fail("the request could not be sent");
    }
    if (!WinHttpReceiveResponse(h.request, nullptr)) return fail("no answer");

    DWORD status = 0;
    DWORD size = sizeof status;
    WinHttpQueryHeaders(h.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                        &status, &size, WINHTTP_NO_HEADER_INDEX);
    response.status = int32_t(status);
    DWORD raw_bytes = 0;
    // Called without a buffer, this query only reports the bytes needed.
    WinHttpQueryHeaders(h.request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &raw_bytes,
                        WINHTTP_NO_HEADER_INDEX);
    if (raw_bytes > 0) {
        std::wstring raw(raw_bytes / sizeof(wchar_t) + 1, L'\0');
        if (WinHttpQueryHeaders(h.request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(),
                                &raw_bytes, WINHTTP_NO_HEADER_INDEX)) {
            // On success raw_bytes has become the length without the terminator, so the spare
            // characters stay out of the block.
            const std::string block = narrow(raw.data(), raw_bytes / sizeof(wchar_t));
            size_t at = 0;
            while (at < block.size()) {
                size_t end = block.find('\n', at);
                if (end == std::string::npos) end = block.size();
                const std::string_view line = eng::trim(std::string_view(block).substr(at, end - at));
                at = end + 1;
                const size_t colon = line.find(':');
                // The status line, such as "HTTP/1.1 200 OK", has no colon and is skipped here, as
                // is the blank line at the end.
                if (line.empty() || colon == std::string_view::npos) continue;
                // Only the first colon splits, so a value such as a web address keeps its own.
                // Names are stored in lower case, and a repeated header gets an entry for each
                // time it came.
                response.headers.emplace_back(eng::to_lower(eng::trim(line.substr(0, colon))),
                                              std::string(eng::trim(line.substr(colon + 1))));
            }
        }
    }

    for (;;) {
        if (cancelled()) {
            response.error = "cancelled";
            return response;
        }
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(h.request, &available)) return fail("the answer was cut off");
        if (available == 0) break;
        // Checked before the body grows, so it never exceeds kAnswerMax; an answer of exactly that
        // size is accepted.
        if (response.body.size() + available > kAnswerMax) {
            response.error = "the answer was too large";
            return response;
        }
        const size_t had = response.body.size();
        response.body.resize(had + available);
        DWORD read = 0;
        if (!WinHttpReadData(h.request, response.body.data() + had, available, &read)) {
            // Drops the room made for this read, leaving only bytes that really arrived.
            response.body.resize(had);
            return fail("the answer was cut off");
        }
        // A read may bring less than was announced: with 1000 bytes held, 500 available and 300
        // read, the body shrinks from 1500 to 1300.
        response.body.resize(had + read);
    }
    return response;
}

}  // namespace eng::net
