#pragma once
// A scripted client of a real server over UDP on 127.0.0.1, for loopback tests: it joins on its
// own (Hello, ServerInfo, Join, Ready) and keeps every message that comes after the Welcome.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Core/clock.h"
#include "Engine/Net/client.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/server_test_support.h"

namespace lkvs::testing {

inline int64_t system_wall() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The web service's profile answers for the accounts of a test, by code name.
inline auto profile_responder(std::map<uint64_t, std::string> names) {
    return [names = std::move(names)](std::string_view, std::string_view path, const Value& body) {
        KeslReply reply;
        reply.status = 200;
        if (path == "/v1/server/profile") {
            const uint64_t account = body.get("account").as_uint();
            const auto it = names.find(account);
            reply.json = make_profile(account, it == names.end() ? "Nobody" : it->second);
        }
        return reply;
    };
}

struct LoopClient {
    eng::net::Client net;
    std::string ticket;
    std::string manifest_id;
    bool joined = false;
    std::vector<std::vector<uint8_t>> messages;

    virtual ~LoopClient() = default;

    // Connects with a fresh ticket of that account, valid for two minutes.
    bool connect(const Server& server, uint64_t account, const std::string& code_name) {
        TestTicket t;
        t.account = account;
        t.code_name = code_name;
        t.issued = system_wall();
        t.expiry = t.issued + 120;
        ticket = mint_ticket(t);
        return net.connect({0x7F000001, server.port()}, lkv::proto::kProtocolVersion, eng::clock_seconds());
    }

    void pump(double now) {
        std::vector<eng::net::Event> events;
        net.poll(now, events);
        for (const eng::net::Event& e : events) {
            if (e.kind == eng::net::Event::connected) {
                net.send(hello_bytes(), true);
            } else if (e.kind == eng::net::Event::disconnected) {
                ADD_FAILURE() << "disconnected: " << e.reason;
            } else if (!e.data.empty()) {
                const lkv::proto::Msg code = lkv::proto::Msg(e.data[0]);
                if (code == lkv::proto::Msg::ServerInfo) {
                    lkv::proto::ServerInfo info;
                    if (lkv::proto::decode(e.data, info)) manifest_id = info.manifest_id;
                    net.send(join_bytes(ticket), true);
                } else if (code == lkv::proto::Msg::ManifestPart && !joined) {
                    net.send(ready_bytes(manifest_id), true);
                } else if (code == lkv::proto::Msg::Welcome) {
                    joined = true;
                }
                if (joined) messages.push_back(e.data);
            }
        }
        before_flush(now);
        net.flush(now);
    }
    // What a client of a test sends by itself on each pump.
    virtual void before_flush(double) {}

    size_t count(lkv::proto::Msg code) const {
        size_t n = 0;
        for (const auto& m : messages) n += m[0] == uint8_t(code);
        return n;
    }
    template <class T>
    std::vector<T> all() const {
        std::vector<T> out;
        for (const auto& m : messages) {
            T v;
            if (m[0] == uint8_t(T::kCode) && lkv::proto::decode(m, v)) out.push_back(v);
        }
        return out;
    }
    template <class T>
    std::optional<T> last() const {
        auto v = all<T>();
        if (v.empty()) return std::nullopt;
        return v.back();
    }
    // Where in the stream the first message of that code came, or the stream's length.
    size_t first(lkv::proto::Msg code) const {
        for (size_t i = 0; i < messages.size(); ++i)
            if (messages[i][0] == uint8_t(code)) return i;
        return messages.size();
    }
    template <class T>
    void send(const T& message) {
        net.send(lkv::proto::encode(message), true);
    }
};

// Pumps the clients until `done` holds; the seconds are a hang guard only.
inline bool pump_until(std::initializer_list<LoopClient*> clients, const std::function<bool()>& done,
                       double seconds) {
    const double give_up = eng::clock_seconds() + seconds;
    while (!done() && eng::clock_seconds() < give_up) {
        for (LoopClient* c : clients) c->pump(eng::clock_seconds());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// The first channel of the list that everyone may enter and play in, or 0.
inline uint8_t first_free_channel(const lkv::proto::ChannelList& list) {
    for (const auto& c : list.channels) {
        if (c.may_enter && c.kind == 5) return c.id;
    }
    return 0;
}

}  // namespace lkvs::testing
