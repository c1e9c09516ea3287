#pragma once
// A signed-in session whose web calls go to a FakeService: tests make a call, look at the request
// and answer it; the handler runs at once. No poll goes out unless a test pumps the session.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "Engine/Core/json.h"
#include "Game/Client/Session/session.h"
#include "Game/Client/Web/kesl_test_transport.h"

namespace lkv::testing {

// The reply classes every web handler meets.
struct ReplyCase {
    const char* name;
    int32_t status;  // 0: no answer at all
    const char* body;
};

inline constexpr const char* kUnreachable = "Quorvane services cannot be reached; try again shortly.";
inline constexpr const char* kDown = "Quorvane services are down; try again shortly.";

inline const ReplyCase kOkText{"2xx, ok and text", 200, R"({"ok":true,"text":"Done it."})"};
inline const ReplyCase kNotOkText{"2xx, ok false and text", 200, R"({"ok":false,"text":"Not that."})"};
inline const ReplyCase kNoOkText{"2xx, text without ok", 200, R"({"text":"Hm."})"};
inline const ReplyCase kOkNoText{"2xx, ok without text", 200, R"({"ok":true})"};
inline const ReplyCase kRefused{"refusal", 409, R"({"error":"Not now.","code":"busy"})"};
inline const ReplyCase kSignedOut{"signed out", 401, R"({"error":"Your sign-in has run out.","code":"signed_out"})"};
inline const ReplyCase kNoAnswer{"no answer", 0, ""};
inline const ReplyCase kServerError{"5xx", 503, R"({"error":"busy"})"};
inline const ReplyCase kNotJson{"not JSON", 200, "<html>oops</html>"};

struct WebSessionFixture {
    FakeService svc;  // outlives the session, whose destructor still says goodbye
    Session s;

    explicit WebSessionFixture(bool signed_in = true) {
        svc.install(s.client);
        s.client.set_base("http://127.0.0.1:9/");
        s.local_clock = [] { return int64_t(1'700'000'000); };
        if (signed_in) {
            eng::json::Value reply = eng::json::Value::object();
            reply["token"] = "tok";
            reply["username"] = "me";
            eng::json::Value me = eng::json::Value::object();
            me["id"] = 7;
            me["code_name"] = "Me";
            reply["me"] = std::move(me);
            s.take_sign_in(reply, false);
        }
        svc.sent.clear();
        svc.replies.clear();
    }

    // Answers the oldest waiting request with that case and runs its handler.
    void answer(const ReplyCase& c) {
        if (c.status == 0) {
            svc.fail("connection refused");
        } else {
            svc.answer(c.status, c.body);
        }
        s.client.pump();
    }
    void answer(int32_t status, std::string body) {
        svc.answer(status, std::move(body));
        s.client.pump();
    }
    // Answers request i, ahead of any sent before it, and runs its handler.
    void answer_request(size_t i, int32_t status, std::string body) {
        FakeTransport::Sent& sent = svc.sent.at(i);
        ASSERT_FALSE(sent.answered);
        sent.answered = true;
        eng::net::HttpResponse r;
        r.status = status;
        r.body = std::move(body);
        const KsTransport::Done done = sent.done;
        if (done) done(std::move(r));
    }
    size_t waiting() const {
        size_t n = 0;
        for (const auto& sent : svc.sent) n += sent.answered ? 0 : 1;
        return n;
    }
    // "METHOD /path body" of request i.
    std::string request(size_t i) const {
        const eng::net::HttpRequest& r = svc.sent.at(i).request;
        const size_t at = r.url.find("/v1/");
        return r.method + " " + (at == std::string::npos ? r.url : r.url.substr(at)) + (r.body.empty() ? "" : " " + r.body);
    }
    std::string last_request() const { return svc.sent.empty() ? std::string() : request(svc.sent.size() - 1); }
};

}  // namespace lkv::testing
