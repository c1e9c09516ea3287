#pragma once
// A transport for tests: records every request and answers from a script when polled.
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "Game/Client/Web/kesl_client.h"

namespace lkv::testing {

class FakeTransport : public KsTransport {
public:
    struct Sent {
        eng::net::HttpRequest request;
        Done done;
        bool answered = false;
    };

    // Every request made, oldest first; answered ones stay.
    std::vector<Sent>* sent;
    // Canned answers, given in order to requests as they are polled; a request without one waits.
    std::deque<eng::net::HttpResponse>* replies;

    FakeTransport(std::vector<Sent>* sent_log, std::deque<eng::net::HttpResponse>* canned)
        : sent(sent_log), replies(canned) {}

    void enqueue(eng::net::HttpRequest request, Done done) override {
        sent->push_back(Sent{std::move(request), std::move(done), false});
    }
    void poll() override {
        for (size_t i = 0; i < sent->size() && !replies->empty(); ++i) {
            if ((*sent)[i].answered) continue;
            (*sent)[i].answered = true;
            eng::net::HttpResponse answer = std::move(replies->front());
            replies->pop_front();
            Done done = (*sent)[i].done;
            if (done) done(std::move(answer));  // may enqueue more: indices stay valid
        }
    }
    void drain(double) override { poll(); }
};

// Owns the log and the script of a FakeTransport installed in a client.
struct FakeService {
    std::vector<FakeTransport::Sent> sent;
    std::deque<eng::net::HttpResponse> replies;

    void install(KeslClient& client) {
        client.set_transport(std::make_unique<FakeTransport>(&sent, &replies));
    }
    void answer(int32_t status, std::string body,
                std::vector<std::pair<std::string, std::string>> headers = {}) {
        eng::net::HttpResponse r;
        r.status = status;
        r.body = std::move(body);
        r.headers = std::move(headers);
        replies.push_back(std::move(r));
    }
    void fail(std::string error) {
        eng::net::HttpResponse r;
        r.error = std::move(error);
        replies.push_back(std::move(r));
    }
    const eng::net::HttpRequest& last() const { return sent.back().request; }
    // The value of a request header; "" when absent.
    static std::string header(const eng::net::HttpRequest& r, std::string_view name) {
        for (const auto& [k, v] : r.headers)
            if (k == name) return v;
        return {};
    }
    static bool has_header(const eng::net::HttpRequest& r, std::string_view name) {
        for (const auto& h : r.headers)
            if (h.first == name) return true;
        return false;
    }
};

}  // namespace lkv::testing
