/*
 * Turns get and post calls into HTTP requests and their answers into KsReply values. Both calls go
 * through send, which joins address and path, adds the headers and hands the request to the
 * transport; adapt reads the answer, and the handler follows inside pump or drain. Without an
 * accepted address or a transport, send fails the call itself.
 */
#include "Game/Client/Web/kesl_client.h"

#include <utility>

#include "Engine/Net/http_queue.h"

namespace lkv {
namespace {

// Overrides enqueue_prepared as well, because the base class version would run the parsing inside
// poll or drain and not on the queue's workers.
class HttpTransport : public KsTransport {
public:
    explicit HttpTransport(int workers) : queue_(workers) {}
    void enqueue(eng::net::HttpRequest request, Done done) override {
        queue_.enqueue(std::move(request), std::move(done));
    }
    void enqueue_prepared(eng::net::HttpRequest request, Prepare prepare) override {
        queue_.enqueue_prepared(std::move(request), std::move(prepare));
    }
    void poll() override { queue_.poll(); }
    void drain(double seconds) override { queue_.drain(seconds); }

private:
    eng::net::HttpQueue queue_;
};

}  // namespace

std::unique_ptr<KsTransport> make_http_transport(int workers) {
    return std::make_unique<HttpTransport>(workers);
}

std::string KsReply::failure_text(const KsReply& reply) {
    // The status is tested before the service's own error, so a 503 with the error "busy" shows
    // the line about services being down, while a 409 shows its error text.
    if (reply.status == 0) return "Quorvane services cannot be reached; try again shortly.";
    if (reply.status >= 500) return "Quorvane services are down; try again shortly.";
    if (!reply.error.empty()) return reply.error;
    return "Quorvane refused that.";
}

KeslClient::~KeslClient() { queue.reset(); }

bool KeslClient::set_base(std::string new_base, std::string* error) {
    // The password and the bearer token travel on this address: plain http only on this machine.
    std::string why;
    if (!eng::net::check_web_address(new_base, &why)) {
        // A refusal also drops the address set before, so later requests fail at once and do not
        // go to the old one. The token is left as it was.
        base.clear();
        address_error_ = why;
        if (error) *error = why;
    } else {
        base = std::move(new_base);
        address_error_.clear();
    }
    if (!queue) queue = make_http_transport(3);
    return address_error_.empty();
}

void KeslClient::set_token(std::string new_token) { token = std::move(new_token); }

void KeslClient::set_transport(std::unique_ptr<KsTransport> transport) {
    queue = std::move(transport);
}

void KeslClient::get(const std::string& path, KsHandler handler, double timeout) {
    send("GET", path, std::string(), std::move(handler), timeout);
}

void KeslClient::post(const std::string& path, const eng::json::Value& body, KsHandler handler,
                      double timeout) {
    // A post body is thus never empty, which is how send knows to add Content-Type; get passes an
    // empty string.
    send("POST", path, body.is_null() ? std::string("{}") : body.dump(), std::move(handler),
         timeout);
}

void KeslClient::pump() {
    if (queue) queue->poll();
}

void KeslClient::drain(double seconds) {
    if (queue) queue->drain(seconds);
}

std::string KeslClient::join(std::string_view base_text, std::string_view path) {
    while (!base_text.empty() && base_text.back() == '/') base_text.remove_suffix(1);
    std::string url(base_text);
    if (path.empty() || path.front() != '/') url += '/';
    url += path;
    return url;
}

KsReply KeslClient::adapt(const eng::net::HttpResponse& response) {
    KsReply reply;
    // A transport error wins over a status already received: a 200 that then timed out is reported
    // as 0, without body or json.
    if (!response.error.empty()) {
        reply.status = 0;
        reply.error = response.error;
        return reply;
    }
    reply.status = response.status;
    reply.body = response.body;
    reply.sig = response.header("x-kesl-sig");
    // An empty body is not parsed, so a 204 stays a success with a null json. Any other body must
    // parse within a depth of 64 whatever the status, so a 404 with plain text becomes a 502; its
    // raw body is kept.
    if (!reply.body.empty() && !eng::json::parse(reply.body, reply.json, nullptr, 64)) {
        reply.json = eng::json::Value();
        reply.status = 502;
        reply.error = "Quorvane answered something that could not be read.";
        return reply;
    }
    if (!reply.ok()) {
        // Both members count only as strings inside an object, so {"error":5} or an array falls
        // back to the line with the HTTP status.
        const bool object = reply.json.is_object();
        const eng::json::Value& error = reply.json.get("error");
        const eng::json::Value& code = reply.json.get("code");
        reply.error = object && error.is_string()
                          ? error.as_string()
                          : "Quorvane refused that (HTTP " + std::to_string(reply.status) + ").";
        reply.code = object && code.is_string() ? code.as_string() : std::string();
    }
    return reply;
}

void KeslClient::send(const char* method, const std::string& path, std::string body,
                      KsHandler handler, double timeout) {
    // Here the handler runs inside the get or post call and not in pump, so callers must be ready
    // for a reply before their call returns.
    if (!queue || base.empty()) {
        if (handler) {
            KsReply reply;
            reply.error = address_error_.empty() ? "Quorvane address is not set."
                                                 : "Quorvane address was refused: " + address_error_;
            handler(reply);
        }
        return;
    }
    eng::net::HttpRequest request;
    request.method = method;
    request.timeout = timeout;
    request.url = join(base, path);
    if (!body.empty()) request.headers.emplace_back("Content-Type", "application/json");
    if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + token);
    request.body = std::move(body);
    // The body is parsed where the answer lands (a worker of the real transport), so a large
    // reply such as the clan directory is not read on the frame's thread.
    queue->enqueue_prepared(std::move(request),
                            [handler = std::move(handler)](eng::net::HttpResponse r) mutable -> std::function<void()> {
                                // Without a handler the body is not even parsed. The reply is
                                // shared so that the returned function can be copied, as
                                // std::function demands, without copying the reply.
                                if (!handler) return {};
                                auto reply = std::make_shared<KsReply>(adapt(r));
                                return [handler = std::move(handler), reply] { handler(*reply); };
                            });
}

}  // namespace lkv
