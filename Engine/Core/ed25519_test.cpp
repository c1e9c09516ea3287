/*
 * Checks Ed25519 key derivation, signing and verification from three sides: fixed RFC 8032
 * vectors, inputs altered so that they must be refused, and random inputs compared with OpenSSL.
 * The vector table also feeds the tampering tests, which pick entries by index, mostly through one
 * valid signed sample that they copy and damage. The OpenSSL helpers turn its calls into plain
 * values and a yes or no, so that both implementations can be held against each other in one loop.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"

namespace {

using eng::crypto::ed25519_key_pair;
using eng::crypto::ed25519_sign;
using eng::crypto::ed25519_verify;
using eng::crypto::Ed25519Key;
using eng::crypto::Ed25519Signature;

// N cannot be deduced from the argument, so from_hex<32>(text) picks this overload and plain
// from_hex(text) the vector one. Since hex_decode wants exactly two digits per byte, a constant of
// the wrong length fails here.
template <size_t N>
std::array<uint8_t, N> from_hex(std::string_view text) {
    std::array<uint8_t, N> out{};
    // EXPECT, because gtest's ASSERT macros only work in functions returning void. After a failure
    // the caller goes on with whatever was decoded.
    EXPECT_TRUE(eng::hex_decode(text, out)) << text;
    return out;
}

std::vector<uint8_t> from_hex(std::string_view text) {
    // Halving rounds down, so an odd digit count still fails: three digits give one byte, which
    // needs two.
    std::vector<uint8_t> out(text.size() / 2);
    EXPECT_TRUE(eng::hex_decode(text, out)) << text;
    return out;
}

// RFC 8032 section 7.1.
struct Rfc8032Vector {
    const char* name;
    const char* seed;
    const char* public_key;
    const char* message;
    const char* signature;
};

// Later tests use entries 0, 2 and 3 by position, so reordering the table changes what they check.
const Rfc8032Vector kVectors[] = {
    {"TEST 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e3970"
     "1cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"TEST 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613"
     "d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"TEST 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760"
     "984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    {"TEST SHA(abc)", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23"
     "a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c6"
     "6431e0303dca179c138ac17ad9bef1177331a704"},
};

TEST(Ed25519, Rfc8032Vectors) {
    for (const Rfc8032Vector& v : kVectors) {
        SCOPED_TRACE(v.name);
        const auto seed = from_hex<32>(v.seed);
        const auto public_key = from_hex<32>(v.public_key);
        const auto message = from_hex(v.message);
        // hex_encode returns a std::string, so this compares text and not pointers, and a mismatch
        // prints as readable hex.
        EXPECT_EQ(eng::hex_encode(ed25519_key_pair(seed)), v.public_key);
        EXPECT_EQ(eng::hex_encode(ed25519_sign(message, seed, public_key)), v.signature);
        EXPECT_TRUE(ed25519_verify(message, from_hex<64>(v.signature), public_key));
    }
}

// A key that is not the seed's own would give a second signature with the same nonce and
// another challenge, which reveals the secret scalar; signing must ignore it.
TEST(Ed25519, WrongPublicKeyCannotChangeTheSignature) {
    const Rfc8032Vector& v = kVectors[2];
    const auto seed = from_hex<32>(v.seed);
    const auto message = from_hex(v.message);
    Ed25519Key flipped = from_hex<32>(v.public_key);
    // The first byte goes from fc to fd, a key only one bit off. The last entry below is another
    // vector's genuine public key.
    flipped[0] ^= 1;
    const Ed25519Key wrong_keys[] = {Ed25519Key{}, flipped,
                                     from_hex<32>(kVectors[0].public_key)};
    for (const Ed25519Key& wrong : wrong_keys) {
        const Ed25519Signature signature = ed25519_sign(message, seed, wrong);
        EXPECT_EQ(eng::hex_encode(signature), v.signature);
    }
}

struct Signed {
    std::array<uint8_t, 32> seed;
    Ed25519Key public_key;
    std::vector<uint8_t> message;
    Ed25519Signature signature;
};

// The tests below need a signature that verifies before they damage it. This one has a 64-byte
// message, long enough for the bit flips to land on different bytes.
Signed sample() {
    Signed s;
    s.seed = from_hex<32>(kVectors[3].seed);
    s.public_key = from_hex<32>(kVectors[3].public_key);
    s.message = from_hex(kVectors[3].message);
    s.signature = from_hex<64>(kVectors[3].signature);
    return s;
}

// Adds L to the 256-bit little-endian number in s.
void add_group_order(uint8_t* s) {
    // L in little-endian order, lowest byte ed first and the top byte 10 last, as the scalar half
    // of a signature is stored.
    const auto l = from_hex<32>("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        // The sum is at most 255 + 255 + 1 = 511, so the carry stays 0 or 1. For example ff + ed =
        // 1ec stores ec and carries 1. A carry out of the last byte would be dropped, but S + L
        // stays below 2^254 when S < L.
        carry += unsigned(s[i]) + l[i];
        s[i] = uint8_t(carry);
        carry >>= 8;
    }
}

TEST(Ed25519, ScalarAtOrAboveTheGroupOrderFails) {
    const Signed s = sample();
    // Without a valid starting point, the refusals below would prove nothing.
    ASSERT_TRUE(ed25519_verify(s.message, s.signature, s.public_key));

    // S + L satisfies the group equation exactly as S does, so only the range check rejects it.
    Ed25519Signature above = s.signature;
    // A signature is R in bytes 0 to 31, then S in bytes 32 to 63; only S changes here.
    add_group_order(above.data() + 32);
    EXPECT_FALSE(ed25519_verify(s.message, above, s.public_key));

    // Zero plus L is exactly L, the smallest value out of range.
    Ed25519Signature equal = s.signature;
    std::fill(equal.begin() + 32, equal.end(), 0);
    add_group_order(equal.data() + 32);
    EXPECT_FALSE(ed25519_verify(s.message, equal, s.public_key));

    Ed25519Signature top = s.signature;
    std::fill(top.begin() + 32, top.end(), 0xff);
    EXPECT_FALSE(ed25519_verify(s.message, top, s.public_key));
}

TEST(Ed25519, AnyFlippedBitFails) {
    const Signed s = sample();
    // Steps of 7 visit every bit position within a byte while moving through all 32 bytes: 0 is
    // byte 0 bit 0, 7 is byte 0 bit 7, 14 is byte 1 bit 6.
    for (int bit = 0; bit < 256; bit += 7) {
        SCOPED_TRACE(bit);
        std::vector<uint8_t> message = s.message;
        message[bit / 8 % message.size()] ^= uint8_t(1 << (bit % 8));
        EXPECT_FALSE(ed25519_verify(message, s.signature, s.public_key));

        Ed25519Signature signature = s.signature;
        signature[bit / 8] ^= uint8_t(1 << (bit % 8));  // R
        EXPECT_FALSE(ed25519_verify(s.message, signature, s.public_key));

        Ed25519Key key = s.public_key;
        key[bit / 8] ^= uint8_t(1 << (bit % 8));
        EXPECT_FALSE(ed25519_verify(s.message, s.signature, key));
    }
}

TEST(Ed25519, KeyWithoutSquareRootFails) {
    // y = 2: (y^2 - 1) / (d y^2 + 1) is not a square modulo p.
    Ed25519Key key{};
    // The encoding is little-endian, so this byte alone makes y = 2, with the sign bit of x left
    // clear.
    key[0] = 2;
    const Signed s = sample();
    EXPECT_FALSE(ed25519_verify(s.message, s.signature, key));
}

// OpenSSL's Ed25519 as the reference.
struct PkeyDeleter {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

// data() of an empty vector may be null. This gives OpenSSL a real address to go with length 0;
// the byte is static so that the pointer outlives the call.
const uint8_t* nonnull(const std::vector<uint8_t>& v) {
    static const uint8_t empty = 0;
    return v.empty() ? &empty : v.data();
}

struct OpenSslSigned {
    Ed25519Key public_key{};
    Ed25519Signature signature{};
};

OpenSslSigned openssl_sign(const std::array<uint8_t, 32>& seed, const std::vector<uint8_t>& message) {
    OpenSslSigned out;
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    MdCtx ctx(EVP_MD_CTX_new());
    // In and out parameter: OpenSSL reads the buffer's capacity and writes the length used, hence
    // the new value before signing.
    size_t size = out.public_key.size();
    EXPECT_EQ(EVP_PKEY_get_raw_public_key(key.get(), out.public_key.data(), &size), 1);
    size = out.signature.size();
    // The digest argument stays null because Ed25519 does its own hashing, and the message goes in
    // with the single call below.
    EXPECT_EQ(EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()), 1);
    EXPECT_EQ(EVP_DigestSign(ctx.get(), out.signature.data(), &size, nonnull(message),
                             message.size()),
              1);
    return out;
}

bool openssl_verify(const Ed25519Key& public_key, const std::vector<uint8_t>& message,
                    const Ed25519Signature& signature) {
    Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(),
                                         public_key.size()));
    // A key that OpenSSL will not load counts as a refusal, as a bad signature does.
    if (!key) return false;
    MdCtx ctx(EVP_MD_CTX_new());
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Only 1 means valid; comparing with it folds both a mismatch and an error into false.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), nonnull(message),
                            message.size()) == 1;
}

TEST(Ed25519, AgreesWithOpenSsl) {
    // A fixed seed gives the same inputs on each run, so the round number in the trace is enough
    // to reproduce a failure.
    std::mt19937_64 random(20240611);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::array<uint8_t, 32> seed;
        for (uint8_t& b : seed) b = uint8_t(random());
        // Lengths run from 0 to 300, covering the empty message and ones longer than two 128-byte
        // SHA-512 blocks.
        std::vector<uint8_t> message(random() % 301);
        for (uint8_t& b : message) b = uint8_t(random());

        const OpenSslSigned reference = openssl_sign(seed, message);
        const Ed25519Key public_key = ed25519_key_pair(seed);
        ASSERT_EQ(public_key, reference.public_key);
        const Ed25519Signature signature = ed25519_sign(message, seed, public_key);
        // Ed25519 signatures are deterministic, so the two must match byte for byte, not merely
        // verify.
        ASSERT_EQ(signature, reference.signature);
        EXPECT_TRUE(ed25519_verify(message, reference.signature, public_key));
        EXPECT_TRUE(openssl_verify(public_key, message, signature));

        // A damaged signature, message or key: both sides must refuse it alike.
        Ed25519Signature bad_signature = signature;
        std::vector<uint8_t> bad_message = message;
        Ed25519Key bad_key = public_key;
        const uint64_t pick = random();
        // One draw picks the target, the byte and the bit. With pick = 999, 999 % 3 = 0 chooses
        // the signature, 333 % 64 = 13 the byte and 999 / 200 % 8 = 4 the bit.
        switch (pick % 3) {
        case 0: bad_signature[pick / 3 % 64] ^= uint8_t(1 << (pick / 200 % 8)); break;
        case 1:
            // An empty message has no bit to flip, and the modulo below would divide by zero, so
            // it grows by a byte instead.
            if (bad_message.empty()) bad_message.push_back(0);
            else bad_message[pick / 3 % bad_message.size()] ^= uint8_t(1 << (pick / 200 % 8));
            break;
        default: bad_key[pick / 3 % 32] ^= uint8_t(1 << (pick / 200 % 8)); break;
        }
        EXPECT_FALSE(ed25519_verify(bad_message, bad_signature, bad_key));
        EXPECT_FALSE(openssl_verify(bad_key, bad_message, bad_signature));
    }
}

}  // namespace
