/*
 * Parses and vets web addresses, rebuilds them as text for the web client, and keeps the user
 * agent and a few small helpers for answers and time-outs. check_web_address lets parse_url split
 * the text, then decides whether the scheme is acceptable for that host. rebuild_url turns the
 * parsed parts back into one address with an explicit port. Only the user agent text is shared
 * between calls, and it is read and replaced under one mutex.
 */
#include "Engine/Net/http.h"

#include <mutex>

#include "Engine/Core/strings.h"

namespace eng::net {
namespace {

std::mutex g_agent_mutex;
// Built on first use. Callers hold g_agent_mutex for as long as they use the returned reference.
std::string& agent() {
    static std::string text = "Quorvane";
    return text;
}

bool is_host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_';
}

bool is_ipv6_char(char c) {
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') ||
           c == ':' || c == '.';
}

bool read_port(std::string_view text, uint16_t& port) {
    int32_t value = 0;
    if (!eng::parse_int(text, value) || value < 1 || value > 65535) return false;
    port = uint16_t(value);
    return true;
}

// 127.a.b.c written as four plain decimal numbers. Leading zeros are refused: resolvers read
// them as octal, or not as an address at all and then look the text up as a name.
bool is_loopback_ipv4(std::string_view host) {
    const auto parts = eng::split(host, '.');
    if (parts.size() != 4 || parts[0] != "127") return false;
    for (std::string_view p : parts) {
        if (p.empty() || p.size() > 3 || (p.size() > 1 && p[0] == '0')) return false;
        int value = 0;
        for (char c : p) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return false;
    }
    return true;
}

}  // namespace

std::string HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) return value;
    }
    return {};
}

void HttpResponse::fail(std::string_view message, std::string_view cause) {
    error.assign(message);
    error += cause;
}

int64_t phase_timeout_ms(double seconds) {
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined. 0.2 gives 1000, 2.5 gives 2500 and 1000 gives 300000.
    if (!(seconds >= 1)) seconds = 1;  // NaN too
    if (seconds > 300) seconds = 300;
    return int64_t(seconds * 1000);
}

bool parse_url(std::string_view text, Url& out) {
    Url url;
    std::string_view rest;
    if (text.starts_with("https://")) {
        url.secure = true;
        url.port = 443;
        rest = text.substr(8);
    } else if (text.starts_with("http://")) {
        url.port = 80;
        rest = text.substr(7);
    } else {
        return false;
    }
    const size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (authority.empty()) return false;
    // User information would make the web client contact another host than the one checked.
    if (authority.find('@') != std::string_view::npos) return false;

    std::string_view host;
    if (authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(1, close - 1);
        if (host.empty() || host.find(':') == std::string_view::npos) return false;
        for (char c : host) {
            if (!is_ipv6_char(c)) return false;
        }
        if (close + 1 < authority.size() && authority[close + 1] == ':' &&
            !read_port(authority.substr(close + 2), url.port)) {
            return false;
        }
    } else {
        const size_t colon = authority.rfind(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos && !read_port(authority.substr(colon + 1), url.port)) {
            return false;
        }
        if (host.empty()) return false;
        for (char c : host) {
            if (!is_host_char(c)) return false;
        }
    }
    url.host.assign(host);
    out = std::move(url);
    return true;
}

bool check_web_address(std::string_view url, std::string* error) {
    Url parsed;
    if (!parse_url(url, parsed)) {
        if (error) *error = "not a web address: " + std::string(url);
        return false;
    }
    if (parsed.secure) return true;
    if (parsed.host == "localhost" || parsed.host == "::1" || is_loopback_ipv4(parsed.host)) {
        return true;
    }
    if (error) *error = "only https may be used off this machine: " + std::string(url);
    return false;
}

std::string rebuild_url(const Url& url) {
    std::string text = url.secure ? "https://" : "http://";
    // In a parsed Url a colon means an IPv6 host. Without the brackets its last group would read
    // as a port.
    if (url.host.find(':') != std::string::npos) {
        text += "[" + url.host + "]";
    } else {
        text += url.host;
    }
    text += ":" + std::to_string(url.port);
    text += url.path;
    return text;
}

void set_user_agent(std::string_view text) {
    std::lock_guard lock(g_agent_mutex);
    agent().assign(text);
}

std::string user_agent() {
    std::lock_guard lock(g_agent_mutex);
    // The copy is made while the lock is held, so a later set_user_agent cannot change what the
    // caller got.
    return agent();
}

HttpResponse http_request(const HttpRequest& request) { return http_request(request, nullptr); }

}  // namespace eng::net
