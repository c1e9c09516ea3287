#pragma once
// One synchronous web request: TLS 1.2 or newer, plain HTTP only towards this machine, no
// redirects, per-phase time-outs, answers capped at 16 MiB, failures as short English clauses.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng::net {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double timeout = 15;  // seconds per phase, clamped to 1..300
    // PEM file of the authorities to trust instead of the system's. Empty: the system's store.
    // Only tests set it, for a certificate they made themselves.
    std::string ca_file;
};

struct HttpResponse {
    int32_t status = 0;  // 0 when no answer arrived
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, trimmed
    std::string error;  // empty when the exchange completed

    // The first header with exactly this (lower-case) name; empty when there is none.
    std::string header(std::string_view name) const;
    // Ends a failed exchange: the error becomes what failed followed by the clause that names the
    // system's cause (": timed out", ": could not connect", ...). Status, headers and body keep
    // what had arrived.
    void fail(std::string_view message, std::string_view cause);
};

struct Url {
    bool secure = false;
    std::string host;  // without brackets
    uint16_t port = 0;
    std::string path;  // from the first "/" on, query included
};

constexpr size_t kAnswerMax = 16777216;

bool parse_url(std::string_view text, Url& out);
// Plain http is allowed only towards localhost, [::1] and 127.a.b.c literals.
bool check_web_address(std::string_view url, std::string* error);
// The address handed to the web client, rebuilt from the parsed parts so that what was checked
// is what is contacted.
std::string rebuild_url(const Url& url);

// Each phase of an exchange (name look-up, connect, send, receive) gets the request's time-out,
// clamped to 1..300 s, in whole milliseconds.
int64_t phase_timeout_ms(double seconds);

void set_user_agent(std::string_view text);
std::string user_agent();

// Blocks until the exchange ends; failures come back in the error text. An abort flag that
// becomes true ends the exchange early with the error "cancelled".
HttpResponse http_request(const HttpRequest& request);
HttpResponse http_request(const HttpRequest& request, const std::atomic<bool>* abort);

}  // namespace eng::net
