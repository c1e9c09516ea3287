#pragma once
// One receiver's routes: for each message code it takes, the gate the message must pass and the
// handler that runs it, each registered once beside its handler. The record's decoder reads the
// message whole under the acceptance rule (the message table gives its length) before the
// handler sees it. A code without a route, a closed gate or a message that does not read whole
// is ignored in `dispatch`, the one place that drops them.
#include <array>
#include <cassert>
#include <cstdint>
#include <span>
#include <type_traits>

#include "Game/Proto/wire.h"

namespace lkv::proto {

// Receiver: the object whose handlers run. Gate: what a message needs before its handler runs;
// the receiver's test at dispatch reads it. Args: what the receiver hands every handler besides
// the record (the sender, the clock).
template <class Receiver, class Gate, class... Args>
class Routes {
public:
    // A handler is a lambda without captures taking (Receiver&, Args..., T&), and the message's
    // bytes last when it passes the message on whole.
    template <Message T, class Handler>
    constexpr void on(Gate gate, Handler) {
        static_assert(std::is_empty_v<Handler> && std::is_default_constructible_v<Handler>,
                      "a route's handler captures nothing");
        add(static_cast<uint8_t>(T::kCode), gate, &read_and_run<T, Handler>);
    }

    // A message that goes on unread to a receiver with routes of its own: (Receiver&, Args...,
    // bytes).
    template <class Handler>
    constexpr void pass(Msg code, Gate gate, Handler) {
        static_assert(std::is_empty_v<Handler> && std::is_default_constructible_v<Handler>,
                      "a route's handler captures nothing");
        add(static_cast<uint8_t>(code), gate, &run_unread<Handler>);
    }

    // The gate of the code's route; null for a code without one.
    constexpr const Gate* gate(uint8_t code) const {
        const Route& r = routes_[code];
        return r.routed ? &r.gate : nullptr;
    }
    // Whether the code has a route. A flag, not the handler's pointer: with the sanitizers on,
    // g++ does not take a pointer's comparison with null as a constant, and tables check their
    // routes at compile time.
    constexpr bool routed(uint8_t code) const { return routes_[code].routed; }

    // Runs the route of the message's code when `admits(gate)` holds and the record reads whole.
    template <class Admits>
    void dispatch(std::span<const uint8_t> message, Admits&& admits, Receiver& receiver, Args... args) const {
        if (message.empty()) return;
        const Route& r = routes_[message[0]];
        if (!r.run || !admits(r.gate)) return;
        r.run(message, receiver, args...);
    }

private:
    using Run = void (*)(std::span<const uint8_t>, Receiver&, Args...);
    struct Route {
        Gate gate{};
        Run run = nullptr;
        bool routed = false;
    };

    constexpr void add(uint8_t code, Gate gate, Run run) {
        assert(!routes_[code].routed && "one route per code");
        routes_[code] = {gate, run, true};
    }

    template <Message T, class Handler>
    static void read_and_run(std::span<const uint8_t> bytes, Receiver& receiver, Args... args) {
        T message{};
        if (!decode(bytes, message)) return;
        if constexpr (std::is_invocable_v<Handler, Receiver&, Args..., T&, std::span<const uint8_t>>) {
            Handler{}(receiver, args..., message, bytes);
        } else {
            Handler{}(receiver, args..., message);
        }
    }

    template <class Handler>
    static void run_unread(std::span<const uint8_t> bytes, Receiver& receiver, Args... args) {
        Handler{}(receiver, args..., bytes);
    }

    std::array<Route, 256> routes_{};
};

}  // namespace lkv::proto
