#pragma once
// A fixed signing key installed as a local service's ticket key, and tickets signed with it, for
// the tests of the trust code and of the server's ticket checks.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/json.h"
#include "Game/Trust/web_trust.h"

namespace lkv::testing {

using eng::json::Value;

inline const lkv::ServerKey& test_key() {
    static const lkv::ServerKey key = [] {
        std::array<uint8_t, 32> seed{};
        for (size_t i = 0; i < seed.size(); ++i) seed[i] = uint8_t(i * 7 + 1);
        return lkv::ServerKey::from_seed(seed);
    }();
    return key;
}

inline std::span<const uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Installs the test key in slot 0, as a service on this machine would.
inline void install_test_key() {
    Value keys = Value::object();
    keys["0"] = eng::hex_encode(test_key().public_key);
    ASSERT_TRUE(lkv::take_service_keys("http://127.0.0.1:8787/", keys));
}

inline void drop_override() { ASSERT_TRUE(lkv::take_service_keys("http://127.0.0.1:8787/", Value())); }

inline Value good_payload() {
    Value p = Value::object();
    p["v"] = 1;
    p["aid"] = 42;
    p["cn"] = "Rook";
    p["xp"] = 1200;
    p["rank"] = 3;
    p["grole"] = 1;
    p["sid"] = 7;
    p["iat"] = 1700000000;
    p["exp"] = 1700000120;
    p["nonce"] = "0123456789abcdef0123456789abcdef";
    p["rev"] = 5;
    p["gmute"] = 0;
    Value& intent = p["intent"];
    intent["friend"] = 9;
    intent["channel"] = 2;
    intent["room"] = 31;
    return p;
}

// payload.slot.signature, with the signature cut or stretched to sig_len bytes.
inline std::string make_ticket(const std::string& payload, std::string slot = "0",
                               size_t sig_len = 64, bool url_safe = false) {
    auto sig = eng::crypto::ed25519_sign(bytes_of(payload), test_key().seed, test_key().public_key);
    std::vector<uint8_t> s(sig.begin(), sig.end());
    s.resize(sig_len, 0xAB);
    return eng::base64_encode(bytes_of(payload), url_safe) + "." + slot + "." +
           eng::base64_encode(s, url_safe);
}

inline std::string make_ticket(const Value& payload, std::string slot = "0", size_t sig_len = 64) {
    return make_ticket(payload.dump(), std::move(slot), sig_len);
}

}  // namespace lkv::testing
