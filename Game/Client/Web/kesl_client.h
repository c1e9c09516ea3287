#pragma once
// The client's one channel to the web service: builds each request, queues it for the HTTP
// workers and hands every answer, read into a KsReply, to its handler on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Engine/Core/json.h"
#include "Engine/Net/http.h"

namespace lkv {

struct KsReply {
    int32_t status = 0;  // 0: no answer (or no address); 502: the body was not JSON
    eng::json::Value json;
    std::string body;
    std::string sig;    // the "x-kesl-sig" header
    std::string error;  // "" on success
    std::string code;   // the refusal's "code"

    bool ok() const { return status >= 200 && status <= 299; }
    // The one line the player sees for a failed reply.
    static std::string failure_text(const KsReply& reply);
    std::string failure_text() const { return failure_text(*this); }
};

using KsHandler = std::function<void(const KsReply&)>;

// Where requests go: the HTTP queue in the program, a fake in tests. Callbacks run only inside
// poll and drain, on the caller's thread.
class KsTransport {
public:
    using Done = std::function<void(eng::net::HttpResponse)>;
    using Prepare = std::function<std::function<void()>(eng::net::HttpResponse)>;
    virtual ~KsTransport() = default;
    virtual void enqueue(eng::net::HttpRequest request, Done done) = 0;
    // `prepare` reads the answer where the transport likes (the queue's workers), and what it
    // gives runs inside poll or drain; by default both run there.
    virtual void enqueue_prepared(eng::net::HttpRequest request, Prepare prepare) {
        enqueue(std::move(request), [prepare = std::move(prepare)](eng::net::HttpResponse r) {
            if (auto finish = prepare(std::move(r))) finish();
        });
    }
    virtual void poll() = 0;
    virtual void drain(double seconds) = 0;
};

// The real transport: an eng::net::HttpQueue with that many workers.
std::unique_ptr<KsTransport> make_http_transport(int workers);

class KeslClient {
public:
    KeslClient() = default;
    // Stops the transport first: queued requests are dropped unanswered.
    ~KeslClient();
    KeslClient(const KeslClient&) = delete;
    KeslClient& operator=(const KeslClient&) = delete;

    // Plain http is taken only towards this machine; any other address is refused, leaving no
    // address set (every call then fails at once with status 0). Makes the HTTP transport with 3
    // workers on the first call when none was installed.
    bool set_base(std::string base, std::string* error = nullptr);
    void set_token(std::string token);
    // Installs a transport in place of the HTTP queue (tests); replaces any earlier one.
    void set_transport(std::unique_ptr<KsTransport> transport);

    void get(const std::string& path, KsHandler handler, double timeout = 15);
    // A null body goes out as "{}".
    void post(const std::string& path, const eng::json::Value& body, KsHandler handler,
              double timeout = 15);
    void pump();
    void drain(double seconds);

    const std::string& base_address() const { return base; }
    const std::string& bearer() const { return token; }
    bool has_token() const { return !token.empty(); }
    // Why the last address given to set_base was refused; "" when it was taken.
    const std::string& address_error() const { return address_error_; }

    // The request text of a web address joined with a path: exactly one "/" between them.
    static std::string join(std::string_view base, std::string_view path);
    // An HTTP answer read into a reply, as every handler receives it.
    static KsReply adapt(const eng::net::HttpResponse& response);

private:
    void send(const char* method, const std::string& path, std::string body, KsHandler handler,
              double timeout);

    std::string base;
    std::string token;
    std::unique_ptr<KsTransport> queue;
    std::string address_error_;
};

}  // namespace lkv
