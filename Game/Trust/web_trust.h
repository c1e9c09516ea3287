#pragma once
// Trust between the web service and its game servers: join tickets, the ticket-key store, signed
// bodies, and the signature every server request carries. Shared by the client and the server.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Core/crypto.h"
#include "Engine/Core/json.h"

namespace lkv {

// Four public-key slots, 0..3.
struct TicketKeys {
    struct Slot {
        bool present = false;
        eng::crypto::Ed25519Key key{};
    };
    std::array<Slot, 4> slots{};
};

// The verified content of a join ticket; each field is named after its payload key.
struct Ticket {
    uint64_t aid = 0;
    std::string cn;
    uint32_t xp = 0;
    int32_t rank = 0;
    uint8_t grole = 0;  // 0..3
    uint64_t sid = 0;
    uint64_t iat = 0;
    uint64_t exp = 0;
    std::string nonce;
    uint32_t rev = 0;
    uint64_t gmute = 0;
    uint64_t intent_friend = 0;
    uint8_t intent_channel = 0;
    uint32_t intent_room = 0;

    // Checks form, key, signature and payload against the effective key set. The error text is
    // one of "not a ticket", "a ticket signed with a key this build does not know", "a ticket
    // whose signature does not check out", "a ticket this build cannot read", "a ticket with parts
    // missing". The server, expiry and reuse checks are the caller's.
    static bool parse(std::string_view text, Ticket& out, std::string* error);
};

// A game server's signing key: seed, the public key derived from it, and whether it is set.
struct ServerKey {
    std::array<uint8_t, 32> seed{};
    eng::crypto::Ed25519Key public_key{};
    bool present = false;

    static ServerKey generate();
    static ServerKey from_seed(const std::array<uint8_t, 32>& seed);
};

using RequestHeaders = std::vector<std::pair<std::string, std::string>>;

// Base and path with exactly one "/" between them.
std::string join_url(std::string_view base, std::string_view path);
// Only "localhost", "[::1]" or a numeric 127.a.b.c, with or without "http(s)://"; never a name
// that merely begins with "127.", never user information ("@").
bool is_loopback_url(std::string_view url);
// From the first "/" after the scheme on, query included; "/" when there is none.
std::string url_path(std::string_view url);

// A copy of the effective set: the built-in keys with an installed service override laid over.
TicketKeys ticket_keys();
// Installs the "keys" member of a loopback service's status reply as the override (replacing the
// previous one). False, and nothing changes, when the base address is not this machine.
bool take_service_keys(std::string_view base, const eng::json::Value& keys);

// The signature text is the slot in decimal, ".", and the base64 signature over the exact body.
bool verify_signed_body(std::string_view body, std::string_view signature);

// "X-KESL-Server", "X-KESL-Time", "X-KESL-Nonce", "X-KESL-Sig", in that order. The path is
// url_path of the whole request address; time is Unix seconds.
RequestHeaders sign_request(uint64_t server_id, const ServerKey& key, std::string_view method,
                            std::string_view path, std::string_view body, uint64_t time);

}  // namespace lkv
