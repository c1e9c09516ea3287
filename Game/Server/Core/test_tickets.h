#pragma once
// Join tickets signed with made-up keys, for the server's tests, benchmarks and fuzz target: the
// payload a web service would sign, with the fields a join reads.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/json.h"
#include "Game/Trust/web_trust.h"

namespace lkvs::testing {

// A key from a fixed seed: the same salt gives the same key in every run.
inline lkv::ServerKey key_from_salt(uint8_t salt) {
    std::array<uint8_t, 32> seed{};
    for (size_t i = 0; i < seed.size(); ++i) seed[i] = uint8_t(i * 7 + salt);
    return lkv::ServerKey::from_seed(seed);
}

struct TicketFields {
    uint64_t account = 42;
    std::string code_name = "Rook";
    uint8_t grole = 0;
    uint64_t server = 0;
    int64_t issued = 0;
    int64_t expiry = 0;
    std::string nonce;
    uint64_t intent_friend = 0;
};

// The ticket text "payload.0.signature", signed as ticket key slot 0.
inline std::string sign_ticket(const lkv::ServerKey& key, const TicketFields& f) {
    eng::json::Value p = eng::json::Value::object();
    p["v"] = 1;
    p["aid"] = f.account;
    p["cn"] = f.code_name;
    p["xp"] = 0;
    p["rank"] = 0;
    p["grole"] = f.grole;
    p["sid"] = f.server;
    p["iat"] = f.issued;
    p["exp"] = f.expiry;
    p["nonce"] = f.nonce;
    p["rev"] = 1;
    p["gmute"] = 0;
    eng::json::Value& intent = p["intent"];
    intent["friend"] = f.intent_friend;
    intent["channel"] = 0;
    intent["room"] = 0;
    const std::string payload = p.dump();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    const auto sig = eng::crypto::ed25519_sign(bytes, key.seed, key.public_key);
    return eng::base64_encode(bytes) + ".0." + eng::base64_encode(sig);
}

}  // namespace lkvs::testing
