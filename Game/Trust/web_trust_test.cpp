/*
 * Tests the address helpers, request signing, the key store, ticket parsing and signed bodies,
 * mostly as tables of inputs and expected results. Signing is checked by rebuilding the signed
 * text independently and verifying the signature with the public key. The key override is shared
 * by the whole process, so tests that need a test key in slot 0 install it first and drop it at
 * the end; otherwise later tests would see keys they did not set up. Refused tickets are usually a
 * good one with a single part altered, so each reaches the check it is meant for.
 */
#include "Game/Trust/web_trust.h"

#include <gtest/gtest.h>

#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Game/Trust/web_trust_internal.h"
#include "Game/Trust/web_trust_test_support.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

using eng::json::Value;
using namespace lkv::testing;

// A path within the base, such as "/api/", has to survive the join, and an empty path still ends
// in one slash.
TEST(JoinUrl, OneSlashBetweenBaseAndPath) {
    const struct {
        const char* base;
        const char* path;
        const char* want;
    } cases[] = {
        {"https://kesl.example", "/v1/status", "https://kesl.example/v1/status"},
        {"https://kesl.example/", "/v1/status", "https://kesl.example/v1/status"},
        {"https://kesl.example///", "/v1/status", "https://kesl.example/v1/status"},
        {"https://kesl.example", "v1/status", "https://kesl.example/v1/status"},
        {"https://kesl.example//", "v1/status", "https://kesl.example/v1/status"},
        {"https://kesl.example/api/", "/v1/server/report", "https://kesl.example/api/v1/server/report"},
        {"https://kesl.example/", "", "https://kesl.example/"},
    };
    for (const auto& c : cases) EXPECT_EQ(lkv::join_url(c.base, c.path), c.want) << c.base << " + " << c.path;
}

// The accepted cases cover each literal with and without scheme, port and path. The refused ones
// include upper case, too few number groups and a group above 255.
TEST(LoopbackUrl, OnlyThisMachinesLiterals) {
    const struct {
        const char* url;
        bool loopback;
    } cases[] = {
        {"http://[::1]:8787/", true},
        {"http://localhost/any/path", true},
        {"https://localhost", true},
        {"http://127.0.0.1/", true},
        {"http://127.12.3.4:99/v1", true},
        {"127.0.0.1", true},
        {"127.0.0.1:8787", true},
        {"http://LOCALHOST/", false},
        {"http://localhostx/", false},
        {"http://localhost.example/", false},
        {"http://10.0.0.1/", false},
        // A name that merely begins with "127." is somebody else's machine.
        {"http://127.0.0.1.example.com/", false},
        {"http://127.example/", false},
        {"http://127.0.0/", false},
        {"http://127.0.0.256/", false},
        // User information: the client would contact "remote".
        {"http://127.0.0.1@remote/", false},
        {"http://user@127.0.0.1/", false},
        {"http://[::2]/", false},
        {"", false},
        {"http://", false},
        {"ftp://127.0.0.1/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(lkv::is_loopback_url(c.url), c.loopback) << c.url;
}

// An address without a path, an empty one and a bare scheme all give "/". The query stays, because
// the path that gets signed includes it.
TEST(UrlPath, PathOfAnAddress) {
    EXPECT_EQ(lkv::url_path("https://kesl.example"), "/");
    EXPECT_EQ(lkv::url_path("https://kesl.example/"), "/");
    EXPECT_EQ(lkv::url_path("http://127.0.0.1:8787/api/v1/server/report"), "/api/v1/server/report");
    EXPECT_EQ(lkv::url_path("https://kesl.example/v1/servers?page=2&x=y"), "/v1/servers?page=2&x=y");
    EXPECT_EQ(lkv::url_path(""), "/");
    EXPECT_EQ(lkv::url_path("http://"), "/");
}

// Ties the headers to the signed text: the nonce is read back from the headers, the text is
// rebuilt with the hash from the table, and the signature must verify over exactly that text.
TEST(SignRequest, HeadersAndCanonicalText) {
    const struct {
        const char* method;
        const char* path;
        const char* body;
        uint64_t time;
        const char* body_hash;  // worked out apart from the code
    } cases[] = {
        {"GET", "/v1/server/reach-jobs", "", 1700000000,
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"POST", "/api/v1/server/report", "{}", 7,
         "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a"},
        {"POST", "/v1/server/heartbeat?x=1", "abc", 0,
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The server number is the largest 64-bit value, which would show up as -1 or cut short if
        // it passed through a signed or narrower type.
        const lkv::RequestHeaders h = lkv::sign_request(18446744073709551615ull, test_key(), c.method,
                                                        c.path, c.body, c.time);
        ASSERT_EQ(h.size(), 4u);
        EXPECT_EQ(h[0], std::make_pair(std::string("X-KESL-Server"), std::string("18446744073709551615")));
        EXPECT_EQ(h[1].first, "X-KESL-Time");
        EXPECT_EQ(h[1].second, std::to_string(c.time));
        EXPECT_EQ(h[2].first, "X-KESL-Nonce");
        // Sixteen random bytes make 32 hex digits.
        ASSERT_EQ(h[2].second.size(), 32u);
        EXPECT_EQ(h[2].second.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(h[3].first, "X-KESL-Sig");
        // A signature of 64 bytes is 21 groups of three and one byte over, so base64 gives 22
        // groups of four, 88 characters, the last two being padding.
        EXPECT_EQ(h[3].second.size(), 88u);
        EXPECT_EQ(h[3].second.substr(86), "==");

        // Built by hand rather than with the library's function, so that a change in order or
        // separators fails here.
        const std::string text = std::string(c.method) + "\n" + c.path + "\n" + std::to_string(c.time) +
                                 "\n" + h[2].second + "\n" + c.body_hash;
        EXPECT_EQ(lkv::canonical_request_text(c.method, c.path, std::to_string(c.time), h[2].second, c.body),
                  text);
        std::vector<uint8_t> sig;
        ASSERT_TRUE(eng::base64_decode(h[3].second, sig));
        // Has to stop the test on failure, since the span below reads 64 bytes.
        ASSERT_EQ(sig.size(), 64u);
        EXPECT_TRUE(eng::crypto::ed25519_verify(bytes_of(text), std::span<const uint8_t, 64>(sig.data(), 64),
                                                test_key().public_key));
        // One changed byte of the signed text no longer verifies.
        std::string other = text;
        // Flips the lowest bit of the method's first letter: "GET" becomes "FET" and "POST"
        // becomes "QOST".
        other[0] ^= 1;
        EXPECT_FALSE(eng::crypto::ed25519_verify(bytes_of(other), std::span<const uint8_t, 64>(sig.data(), 64),
                                                 test_key().public_key));
    }
    // Two requests with equal arguments share server and time but not the nonce, and because the
    // nonce is signed the signatures differ too.
    const auto a = lkv::sign_request(1, test_key(), "GET", "/", "", 5);
    const auto b = lkv::sign_request(1, test_key(), "GET", "/", "", 5);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    EXPECT_NE(a[2].second, b[2].second);
    EXPECT_NE(a[3].second, b[3].second);
}

TEST(ServiceKeys, OnlyALocalServiceInstallsKeysAndNeverRemovesBuiltIns) {
    // Any override left by an earlier test is dropped first, so this records the built-in keys
    // alone.
    const lkv::TicketKeys built = [] {
        drop_override();
        return lkv::ticket_keys();
    }();
    EXPECT_FALSE(built.slots[0].present);
    EXPECT_TRUE(built.slots[1].present);
    EXPECT_TRUE(built.slots[2].present);
    EXPECT_FALSE(built.slots[3].present);

    // Usable keys, so a refusal below can come only from the address. Slot 0 has no built-in key,
    // which makes an install there visible.
    Value keys = Value::object();
    keys["0"] = eng::hex_encode(test_key().public_key);
    keys["2"] = eng::hex_encode(test_key().public_key);
    for (const char* remote : {"https://kesl.example/", "http://127.0.0.1.example.com/",
                               "http://127.0.0.1@kesl.example/", "http://10.0.0.1/"}) {
        EXPECT_FALSE(lkv::take_service_keys(remote, keys)) << remote;
        EXPECT_FALSE(lkv::ticket_keys().slots[0].present) << remote;
    }

    // One good entry among four bad ones: the reply as a whole is still accepted, and each bad
    // entry affects only itself.
    Value slot0 = Value::object();
    slot0["0"] = eng::hex_encode(test_key().public_key);
    slot0["4"] = eng::hex_encode(test_key().public_key);   // no such slot
    slot0["x"] = eng::hex_encode(test_key().public_key);   // not a number
    slot0["3"] = "abcd";                                     // not 64 digits
    slot0["1"] = 12;                                         // not text
    ASSERT_TRUE(lkv::take_service_keys("http://[::1]:8787/", slot0));
    lkv::TicketKeys k = lkv::ticket_keys();
    EXPECT_TRUE(k.slots[0].present);
    EXPECT_EQ(k.slots[0].key, test_key().public_key);
    // The number given for slot 1 installs an absent slot, which leaves the built-in key in place.
    // Slot 3 has nothing underneath and stays empty.
    EXPECT_EQ(k.slots[1].key, built.slots[1].key);
    EXPECT_EQ(k.slots[2].key, built.slots[2].key);
    EXPECT_FALSE(k.slots[3].present);

    // A later status reply without keys drops the slot-0 key again.
    ASSERT_TRUE(lkv::take_service_keys("http://localhost:8787/", Value()));
    // Keys that are no object install an empty override, and slot 0 had its key from the override
    // alone.
    EXPECT_FALSE(lkv::ticket_keys().slots[0].present);
}

// Counts the log lines over a sequence of installs: the first one logs, the repeated poll and the
// refused address do not, and an install after a drop logs again.
TEST(ServiceKeys, InstallingLocalKeysIsLoggedOncePerChange) {
    kv1::data::fixtures::TempFolder dir("keys");
    const std::string log_path = (dir / "game.log").string();
    // Opened before the first install, so that its line lands in the file read below.
    eng::log::open(log_path, false);
    Value keys = Value::object();
    keys["0"] = eng::hex_encode(test_key().public_key);
    ASSERT_TRUE(lkv::take_service_keys("http://127.0.0.1:8787/", keys));
    ASSERT_TRUE(lkv::take_service_keys("http://127.0.0.1:8787/", keys));  // a status poll again
    ASSERT_FALSE(lkv::take_service_keys("https://kesl.example/", keys));
    drop_override();
    ASSERT_TRUE(lkv::take_service_keys("http://127.0.0.1:8787/", keys));  // back again
    drop_override();
    // The log is closed before its file is read back.
    eng::log::close();
    const std::string text = eng::fs::read_text(log_path).value_or("");
    size_t lines = 0;
    // Each search starts one character after the last hit, so every line is counted once.
    for (size_t at = text.find("Kesl: trusting"); at != std::string::npos; at = text.find("Kesl: trusting", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 2u) << text;
    // With a single key the message uses the singular "slot".
    EXPECT_NE(text.find("(key slot 0)"), std::string::npos) << text;
}

TEST(Ticket, ReadsEveryField) {
    install_test_key();
    Value p = good_payload();
    // The next three values lie outside their fields: 9 is clamped to 3, 4294967301 wraps to 5 in
    // 32 bits, and -4 reads as 0.
    p["grole"] = 9;
    p["xp"] = 4294967296ull + 5;
    p["rev"] = -4;
    lkv::Ticket t;
    std::string error;
    ASSERT_TRUE(lkv::Ticket::parse(make_ticket(p), t, &error)) << error;
    EXPECT_EQ(t.aid, 42u);
    EXPECT_EQ(t.cn, "Rook");
    EXPECT_EQ(t.xp, 5u);
    EXPECT_EQ(t.rank, 3);
    EXPECT_EQ(t.grole, 3);
    EXPECT_EQ(t.sid, 7u);
    EXPECT_EQ(t.iat, 1700000000u);
    EXPECT_EQ(t.exp, 1700000120u);
    EXPECT_EQ(t.nonce, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(t.rev, 0u);
    EXPECT_EQ(t.intent_friend, 9u);
    EXPECT_EQ(t.intent_channel, 2);
    EXPECT_EQ(t.intent_room, 31u);

    // The URL-safe alphabet reads the same.
    ASSERT_TRUE(lkv::Ticket::parse(make_ticket(p.dump(), "0", 64, true), t, &error)) << error;
    // Takes the test key out of slot 0 again for the tests that follow.
    drop_override();
}

// The cases follow the stages of parse: form, known key, signature, readable payload and required
// parts. Each must give its exact text, since the wording is part of the interface.
TEST(Ticket, EachRefusalHasItsText) {
    install_test_key();
    const std::string good = make_ticket(good_payload());
    // Changes one field and signs the result anew, so the signature passes and a later check has
    // to refuse it.
    auto with = [](const char* key, Value v) {
        Value p = good_payload();
        p[key] = std::move(v);
        return make_ticket(p);
    };
    std::string flipped_payload = make_ticket(good_payload());
    // Swapping between "A" and "B" always changes the character yet keeps it valid base64, so the
    // payload decodes and only the signature fails.
    flipped_payload[3] = flipped_payload[3] == 'A' ? 'B' : 'A';
    // A real signature, for the case where the payload alone is malformed; "$" is in neither
    // base64 alphabet.
    const std::string b64sig = good.substr(good.rfind('.') + 1);

    const struct {
        const char* name;
        std::string ticket;
        const char* error;
    } cases[] = {
        {"empty", "", "not a ticket"},
        {"no dot", "abc", "not a ticket"},
        {"ends after the dot", "abc.", "not a ticket"},
        {"no second dot", "abc.0", "not a ticket"},
        {"slot 7", make_ticket(good_payload(), "7"), "not a ticket"},
        {"slot -1", make_ticket(good_payload(), "-1"), "not a ticket"},
        {"slot not a number", make_ticket(good_payload(), "one"), "not a ticket"},
        {"payload not base64", "ab$c.0." + b64sig, "not a ticket"},
        {"63-byte signature", make_ticket(good_payload(), "0", 63), "not a ticket"},
        {"65-byte signature", make_ticket(good_payload(), "0", 65), "not a ticket"},
        {"third dot", good + ".x", "not a ticket"},
        {"slot 3 has no key", make_ticket(good_payload(), "3"), "a ticket signed with a key this build does not know"},
        {"built-in slot, other signer", make_ticket(good_payload(), "1"), "a ticket whose signature does not check out"},
        {"payload changed", flipped_payload, "a ticket whose signature does not check out"},
        {"version 2", with("v", 2), "a ticket this build cannot read"},
        {"no version", [] { Value p = good_payload(); p["v"] = Value(); return make_ticket(p); }(),
         "a ticket this build cannot read"},
        {"payload not JSON", make_ticket(std::string("{\"v\":1,")), "a ticket this build cannot read"},
        {"nonce of 15", with("nonce", "0123456789abcde"), "a ticket with parts missing"},
        {"no code name", with("cn", ""), "a ticket with parts missing"},
        {"code name not text", with("cn", 5), "a ticket with parts missing"},
        {"account 0", with("aid", 0), "a ticket with parts missing"},
        {"negative server", with("sid", -7), "a ticket with parts missing"},
    };
    for (const auto& c : cases) {
        lkv::Ticket t;
        std::string error;
        EXPECT_FALSE(lkv::Ticket::parse(c.ticket, t, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // The error text is optional, so every refusal is repeated with a null pointer.
        EXPECT_FALSE(lkv::Ticket::parse(c.ticket, t, nullptr)) << c.name;
    }
    drop_override();
}

// One valid signature is tried against a changed body, other slots and damaged signature texts;
// only the untouched body with slot 0 may pass.
TEST(SignedBody, VerifiesOnlyTheExactBodyWithAKnownSlot) {
    install_test_key();
    const std::string body = R"({"servers":[],"time":1700000000})";
    const auto sig = eng::crypto::ed25519_sign(bytes_of(body), test_key().seed, test_key().public_key);
    const std::string text = eng::base64_encode(sig);
    EXPECT_TRUE(lkv::verify_signed_body(body, "0." + text));
    std::string changed = body;
    // Turns the "v" of "servers" into "w". The body is still well-formed JSON, so only the
    // signature can tell.
    changed[5] ^= 1;
    EXPECT_FALSE(lkv::verify_signed_body(changed, "0." + text));
    EXPECT_FALSE(lkv::verify_signed_body(body, "3." + text));  // no key there
    EXPECT_FALSE(lkv::verify_signed_body(body, "1." + text));  // another key
    EXPECT_FALSE(lkv::verify_signed_body(body, "4." + text));
    // Without a slot and dot in front there is nothing to choose a key by.
    EXPECT_FALSE(lkv::verify_signed_body(body, text));
    // The first 84 characters decode to 63 bytes, one too few for a signature.
    EXPECT_FALSE(lkv::verify_signed_body(body, "0." + text.substr(0, 84)));
    EXPECT_FALSE(lkv::verify_signed_body(body, ""));
    drop_override();
    // Keys are looked up on every call, so the signature accepted above fails as soon as slot 0 is
    // empty.
    EXPECT_FALSE(lkv::verify_signed_body(body, "0." + text));
}

}  // namespace
