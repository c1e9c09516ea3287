/*
 * Checks what the web service signs and signs what a game server sends back. Join tickets and
 * signed bodies both name a key slot, look it up in the set from ticket_keys and verify an Ed25519
 * signature over the decoded payload or the exact body. That set is the built-in keys overlaid
 * with an override that only a service on this machine may install; the override is process-wide
 * and guarded by one mutex. In the other direction, a request is reduced to a canonical text with
 * a fresh nonce, signed with the server's seed and sent as four headers.
 */
#include "Game/Trust/web_trust.h"

#include <mutex>

#include "Engine/Core/encoding.h"
#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Engine/Net/http.h"
#include "Game/Trust/web_trust_internal.h"

namespace lkv {
namespace {

// The service's ticket-signing public keys, supplied by the deployment. Slots 0 and 3 stay empty
// unless a service on this machine installs keys there.
constexpr const char* kBuiltInKeys[4] = {
    nullptr,
    "d9d0bc79bf1044b48913c454410ca139b9679dbd0ec6d5185249ade9ad773ab2",
    "3bc9bac1034459620db4497a8db68ba851260a235b7da327601bdd6d80fea199",
    nullptr,
};

// Decoded once, on the first call; initialization of a function-local static is thread-safe, and
// the set is never changed afterwards, so it needs no lock.
const TicketKeys& built_in_keys() {
    static const TicketKeys keys = [] {
        TicketKeys k;
        for (size_t i = 0; i < 4; ++i) {
            if (!kBuiltInKeys[i]) continue;
            // The decoder's result becomes the flag, so a literal that does not decode leaves its
            // slot absent.
            k.slots[i].present = eng::hex_decode(kBuiltInKeys[i], k.slots[i].key);
        }
        return k;
    }();
    return keys;
}

// Guards the override and its flag, which have to be read and replaced together.
std::mutex g_keys_mutex;
TicketKeys g_override;
// Tells an installed but empty override from none, so the first install counts as a change
// whatever it holds.
bool g_override_installed = false;

// The key bytes of a slot absent on both sides are ignored.
bool same_keys(const TicketKeys& a, const TicketKeys& b) {
    for (size_t i = 0; i < 4; ++i) {
        if (a.slots[i].present != b.slots[i].present) return false;
        if (a.slots[i].present && a.slots[i].key != b.slots[i].key) return false;
    }
    return true;
}

std::string_view strip_scheme(std::string_view url) {
    if (url.starts_with("https://")) return url.substr(8);
    if (url.starts_with("http://")) return url.substr(7);
    return url;
}

// Slot number and 64 signature bytes of "<slot>.<base64>"; false when malformed.
bool read_slot(std::string_view text, int32_t& slot) {
    // Only the slot number is read here; callers split the text and decode the signature
    // themselves. The range test is what lets them index the four slots without another check.
    return eng::parse_int(text, slot) && slot >= 0 && slot <= 3;
}

}  // namespace

std::string join_url(std::string_view base, std::string_view path) {
    std::string out(base);
    while (!out.empty() && out.back() == '/') out.pop_back();
    if (!path.starts_with('/')) out += '/';
    out += path;
    return out;
}

// An https address is tested as plain http too, because it is the plain http rule that limits the
// host to this machine.
bool is_loopback_url(std::string_view url) {
    const std::string_view rest = strip_scheme(url);
    if (rest.empty()) return false;
    // The engine's address rule: plain http is allowed exactly towards this machine's literals,
    // and user information is refused, so a name like "127.0.0.1.example" never passes.
    return eng::net::check_web_address("http://" + std::string(rest), nullptr);
}

// The scheme goes first, or its own "//" would be found as the start of the path.
std::string url_path(std::string_view url) {
    const std::string_view rest = strip_scheme(url);
    const size_t slash = rest.find('/');
    if (rest.empty() || slash == std::string_view::npos) return "/";
    return std::string(rest.substr(slash));
}

// Returns a copy, so callers verify signatures without holding the lock. An override slot replaces
// a built-in one only when it is present; an absent one lets the built-in key show through.
TicketKeys ticket_keys() {
    TicketKeys keys = built_in_keys();
    std::lock_guard lock(g_keys_mutex);
    if (g_override_installed) {
        for (size_t i = 0; i < 4; ++i) {
            if (g_override.slots[i].present) keys.slots[i] = g_override.slots[i];
        }
    }
    return keys;
}

// Each accepted reply replaces the whole override, and keys that are not an object install an
// empty one. True means the address was accepted, even if no key was usable.
bool take_service_keys(std::string_view base, const eng::json::Value& keys) {
    if (!is_loopback_url(base)) return false;
    TicketKeys fresh;
    if (keys.is_object()) {
        for (const eng::json::Member& m : keys.members) {
            int32_t slot = 0;
            if (!read_slot(m.key, slot)) continue;
            TicketKeys::Slot s;
            s.present = m.value.is_string() && m.value.text.size() == 64 &&
                        eng::hex_decode(m.value.text, s.key);
            // Drops anything a failed decode left in the key. The empty slot is still stored, so
            // of two members naming one slot the later wins.
            if (!s.present) s = {};
            fresh.slots[size_t(slot)] = s;
        }
    }
    bool changed = false;
    {
        std::lock_guard lock(g_keys_mutex);
        // Compared before the overwrite and under the same lock, so two replies arriving together
        // cannot both be measured against the old set.
        changed = !g_override_installed || !same_keys(g_override, fresh);
        g_override = fresh;
        g_override_installed = true;
    }
    std::string slots;
    size_t slot_count = 0;
    for (size_t i = 0; i < 4; ++i) {
        if (!fresh.slots[i].present) continue;
        if (!slots.empty()) slots += ", ";
        slots += std::to_string(i);
        ++slot_count;
    }
    // A change to an empty set is not logged. The text comes from the local copy, so the lock is
    // already released while logging.
    if (changed && !slots.empty()) {
        // Keys from a local service are trusted as given, so say so, once and not at every poll.
        eng::log::print(eng::log::warn, "Kesl: trusting ticket keys of the local service %.*s (key %s %s)",
                        int(base.size()), base.data(), slot_count == 1 ? "slot" : "slots", slots.c_str());
    }
    return true;
}

// The form is payload in base64, slot, signature in base64, joined by dots. The output is written
// only once the signature and version pass, but the check for missing parts comes after that, so
// its contents count only when true is returned.
bool Ticket::parse(std::string_view text, Ticket& out, std::string* error) {
    auto fail = [&](const char* message) {
        if (error) *error = message;
        return false;
    };
    const size_t dot1 = text.find('.');
    if (text.empty() || dot1 == std::string_view::npos || dot1 + 1 == text.size()) {
        return fail("not a ticket");
    }
    const size_t dot2 = text.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) return fail("not a ticket");
    int32_t slot = 0;
    // For "abc.0.sig" the dots are at 3 and 5, so this reads one character from position 4.
    if (!read_slot(text.substr(dot1 + 1, dot2 - dot1 - 1), slot)) return fail("not a ticket");
    std::vector<uint8_t> payload;
    if (!eng::base64_decode(text.substr(0, dot1), payload)) return fail("not a ticket");
    const std::string_view sig_text = text.substr(dot2 + 1);
    // The decoder stops at the first "=", so a third part behind the padding is refused here.
    if (sig_text.find('.') != std::string_view::npos) return fail("not a ticket");
    std::vector<uint8_t> sig;
    // The length must be exactly 64 before the fixed-size span below is made over the bytes.
    if (!eng::base64_decode(sig_text, sig) || sig.size() != 64) return fail("not a ticket");

    const TicketKeys keys = ticket_keys();
    const TicketKeys::Slot& key = keys.slots[size_t(slot)];
    if (!key.present) return fail("a ticket signed with a key this build does not know");
    // The signature covers the decoded bytes, not their base64 text. Verifying before parsing
    // means the JSON reader sees only signed payloads.
    if (!eng::crypto::ed25519_verify(payload, std::span<const uint8_t, 64>(sig.data(), 64), key.key)) {
        return fail("a ticket whose signature does not check out");
    }

    eng::json::Value v;
    const std::string_view payload_text(reinterpret_cast<const char*>(payload.data()), payload.size());
    if (!eng::json::parse(payload_text, v, nullptr, 64) || v.get("v").as_int() != 1) {
        return fail("a ticket this build cannot read");
    }
    read_ticket_fields(v, out);
    // Missing or negative numbers read as 0 and non-text as empty, so these tests catch them as
    // well.
    if (out.aid == 0 || out.sid == 0 || out.nonce.size() < 16 || out.cn.empty()) {
        return fail("a ticket with parts missing");
    }
    return true;
}

void read_ticket_fields(const eng::json::Value& v, Ticket& out) {
    auto text = [&](const char* key) {
        const eng::json::Value& m = v.get(key);
        return m.is_string() ? m.text : std::string();
    };
    out.aid = v.get("aid").as_uint();
    out.cn = text("cn");
    out.xp = uint32_t(v.get("xp").as_uint());
    out.rank = int32_t(v.get("rank").as_int());
    const uint64_t grole = v.get("grole").as_uint();
    // Clamped before narrowing: 256 becomes 3, whereas a plain cast would make it 0.
    out.grole = uint8_t(grole > 3 ? 3 : grole);
    out.sid = v.get("sid").as_uint();
    out.iat = v.get("iat").as_uint();
    out.exp = v.get("exp").as_uint();
    out.nonce = text("nonce");
    out.rev = uint32_t(v.get("rev").as_uint());
    out.gmute = v.get("gmute").as_uint();
    const eng::json::Value& intent = v.get("intent");
    if (intent.is_object()) {
        out.intent_friend = intent.get("friend").as_uint();
        out.intent_channel = uint8_t(intent.get("channel").as_uint());
        out.intent_room = uint32_t(intent.get("room").as_uint());
    } else {
        // Cleared so that a reused ticket keeps no intent from an earlier parse.
        out.intent_friend = 0;
        out.intent_channel = 0;
        out.intent_room = 0;
    }
}

bool verify_signed_body(std::string_view body, std::string_view signature) {
    const size_t dot = signature.find('.');
    if (dot == std::string_view::npos) return false;
    int32_t slot = 0;
    if (!read_slot(signature.substr(0, dot), slot)) return false;
    const std::string_view sig_text = signature.substr(dot + 1);
    std::vector<uint8_t> sig;
    if (!eng::base64_decode(sig_text, sig) || sig.size() != 64) return false;
    const TicketKeys keys = ticket_keys();
    const TicketKeys::Slot& key = keys.slots[size_t(slot)];
    if (!key.present) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    // The body is verified byte for byte, so it must be passed as received, not parsed and written
    // out again.
    return eng::crypto::ed25519_verify(std::span<const uint8_t>(bytes, body.size()),
                                       std::span<const uint8_t, 64>(sig.data(), 64), key.key);
}

ServerKey ServerKey::from_seed(const std::array<uint8_t, 32>& seed) {
    ServerKey key;
    key.seed = seed;
    key.public_key = eng::crypto::ed25519_key_pair(key.seed);
    key.present = true;
    return key;
}

// Only the seed is random; from_seed derives the rest, so a stored seed gives the same key pair
// again.
ServerKey ServerKey::generate() {
    std::array<uint8_t, 32> seed{};
    eng::crypto::random_bytes(seed);
    return from_seed(seed);
}

std::string canonical_request_text(std::string_view method, std::string_view path,
                                   std::string_view time, std::string_view nonce,
                                   std::string_view body) {
    const eng::crypto::Digest256 hash = eng::crypto::sha256(body);
    std::string text;
    // The 68 is 64 hex digits of the hash plus four line feeds.
    text.reserve(method.size() + path.size() + time.size() + nonce.size() + 68);
    text.append(method).append("\n").append(path).append("\n").append(time).append("\n");
    text.append(nonce).append("\n").append(eng::hex_encode(hash));
    return text;
}

RequestHeaders sign_request(uint64_t server_id, const ServerKey& key, std::string_view method,
                            std::string_view path, std::string_view body, uint64_t time) {
    std::array<uint8_t, 16> nonce_bytes{};
    eng::crypto::random_bytes(nonce_bytes);
    const std::string nonce = eng::hex_encode(nonce_bytes);
    const std::string time_text = std::to_string(time);
    // The time and nonce signed here are the same strings sent in the headers, since the receiver
    // needs them to rebuild this text.
    const std::string text = canonical_request_text(method, path, time_text, nonce, body);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const eng::crypto::Ed25519Signature sig =
        eng::crypto::ed25519_sign(std::span<const uint8_t>(bytes, text.size()), key.seed, key.public_key);
    RequestHeaders headers;
    headers.reserve(4);
    headers.emplace_back("X-KESL-Server", std::to_string(server_id));
    headers.emplace_back("X-KESL-Time", time_text);
    headers.emplace_back("X-KESL-Nonce", nonce);
    headers.emplace_back("X-KESL-Sig", eng::base64_encode(sig));
    return headers;
}

}  // namespace lkv
