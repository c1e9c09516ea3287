/*
 * Checks the hashes, the random generator and the constant-time comparison. The hashes are held
 * against three references: published vectors, OpenSSL on the same input, and a second route
 * through our own code, such as the portable compression or the one-call digest. Digests are
 * mostly compared as hex text, so a failure prints something readable. Pseudo-random input comes
 * from generators with fixed seeds, so a failing case repeats exactly.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/sha512_stream.h"

namespace {

using eng::crypto::equal_const_time;

// The span borrows the text's storage, so the text must outlive it. A C string converted to
// string_view is measured up to its terminator, which is not part of the bytes.
std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Reference digest in the same hex form as ours. OpenSSL reports the length in size, so the helper
// serves SHA-256 (64 hex characters) and SHA-512 (128) alike.
std::string openssl_digest_hex(const EVP_MD* md, std::span<const uint8_t> data) {
    uint8_t out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // An empty span may carry a null pointer, so OpenSSL is handed the address of a real byte
    // together with length 0.
    static const uint8_t empty = 0;
    EXPECT_EQ(EVP_Digest(data.empty() ? &empty : data.data(), data.size(), out, &size, md, nullptr),
              1);
    return eng::hex_encode(std::span(out, size));
}

struct ShaVector {
    const char* message;
    const char* sha256;
    const char* sha512;
};

// The messages are 0, 3, 56 and 112 bytes long. At 56 the SHA-256 length field no longer fits the
// first 64-byte block, and at 112 the same happens to SHA-512 in its 128-byte block, so both
// one-block and two-block padding are covered.
TEST(Sha, Fips180Vectors) {
    const ShaVector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
         "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
         "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c335"
         "96fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
         "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1",
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
         "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
    };
    for (const ShaVector& v : vectors) {
        SCOPED_TRACE(v.message);
        // The explicit string_view picks the text overload of sha256; the next check goes through
        // the byte overload, and both must agree with the vector.
        EXPECT_EQ(eng::hex_encode(eng::crypto::sha256(std::string_view(v.message))), v.sha256);
        EXPECT_EQ(eng::hex_encode(eng::crypto::sha256(bytes_of(v.message))), v.sha256);
        EXPECT_EQ(eng::hex_encode(eng::crypto::sha512(bytes_of(v.message))), v.sha512);
    }
}

// Lengths around the padding boundaries: up to 111 bytes of tail fit one final block, from 112
// on the length needs a second one; 128 is a whole block followed by a padding-only block.
TEST(Sha, Sha512MatchesOpenSslAcrossBlockBoundaries) {
    std::vector<uint8_t> data(1000);
    std::mt19937 random(7);
    for (uint8_t& b : data) b = uint8_t(random());
    // 239 and 240 repeat the 111 and 112 boundary after one whole block (128 + 111 and 128 + 112),
    // and 255 and 256 do so for the block's end.
    for (size_t length : {size_t(1), size_t(111), size_t(112), size_t(113), size_t(127),
                          size_t(128), size_t(129), size_t(239), size_t(240), size_t(255),
                          size_t(256), size_t(1000)}) {
        SCOPED_TRACE(length);
        const std::span<const uint8_t> input(data.data(), length);
        EXPECT_EQ(eng::hex_encode(eng::crypto::sha512(input)),
                  openssl_digest_hex(EVP_sha512(), input));
        EXPECT_EQ(eng::hex_encode(eng::crypto::sha256(input)),
                  openssl_digest_hex(EVP_sha256(), input));
    }
}

// The compression picked for this processor and the portable one give the same state, block by
// block, from the initial state and from one that every bit of data has stirred.
TEST(Sha, Sha512CompressionsAgree) {
    std::vector<uint8_t> data(128 * 40);
    std::mt19937 random(11);
    for (uint8_t& b : data) b = uint8_t(random());
    // Block 0 becomes all zeros and block 1 all ones, the extreme inputs for carries; the other 38
    // stay random.
    std::fill(data.begin(), data.begin() + 128, 0x00);
    std::fill(data.begin() + 128, data.begin() + 256, 0xff);
    uint64_t picked[8], portable[8];
    eng::crypto::detail::sha512_init(picked);
    eng::crypto::detail::sha512_init(portable);
    // The runs add up to the 40 blocks in data (1 + 1 + 3 + 35). The states are not reset in
    // between, so each run starts from what the previous one left, and multi-block calls are
    // tested as well as single ones.
    for (size_t run : {size_t(1), size_t(1), size_t(3), size_t(35)}) {
        eng::crypto::detail::sha512_blocks(picked, data.data(), run);
        eng::crypto::detail::sha512_blocks_portable(portable, data.data(), run);
        EXPECT_TRUE(std::equal(picked, picked + 8, portable)) << run;
        // Moves the blocks just hashed to the back, so the next run starts on unused ones: zeros
        // first, then ones, then blocks 2 to 4, then 5 to 39.
        std::rotate(data.begin(), data.begin() + 128 * run % data.size(), data.end());
    }
}

// Pieces that end inside, on and across the 64-byte blocks give the one-call digest; an empty
// piece changes nothing.
TEST(Sha, Sha256InPiecesMatchesOneCall) {
    std::vector<uint8_t> data(3000);
    std::mt19937 random(11);
    for (uint8_t& b : data) b = uint8_t(random());
    // 64 keeps every piece on a block boundary, 63 and 65 drift by one byte each time, and
    // data.size() is a single update. The 3000 bytes are 46 blocks plus 56, a tail whose padding
    // needs an extra block.
    for (size_t piece : {size_t(1), size_t(7), size_t(55), size_t(63), size_t(64), size_t(65), size_t(1000), data.size()}) {
        SCOPED_TRACE(piece);
        // A new object for each piece size, because finish() may be called just once.
        eng::crypto::Sha256 hash;
        hash.update({});
        // The last piece is cut to what remains: in steps of 64 it starts at 2944 and has 56
        // bytes.
        for (size_t at = 0; at < data.size(); at += piece)
            hash.update(std::span(data).subspan(at, std::min(piece, data.size() - at)));
        EXPECT_EQ(hash.finish(), eng::crypto::sha256(data));
    }
    // With no update at all the result must be the digest of the empty message, the same value as
    // the first vector above.
    eng::crypto::Sha256 nothing;
    EXPECT_EQ(eng::hex_encode(nothing.finish()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Random, FillsWholeSpansOfAnySize) {
    // A fresh megabyte from a real generator is never all zero, and two draws differ.
    for (size_t size : {size_t(1), size_t(32), size_t(3 << 20)}) {
        // Both buffers start as zeros, so a part the generator did not reach shows up as a run of
        // zeros.
        std::vector<uint8_t> a(size, 0), b(size, 0);
        eng::crypto::random_bytes(a);
        eng::crypto::random_bytes(b);
        // Two single random bytes agree once in 256 draws, so the one-byte case only checks that
        // the call returns; from 32 bytes on a chance match is negligible.
        if (size >= 32) {
            EXPECT_NE(a, b);
            // Every quarter is filled, not just the first piece.
            for (size_t q = 0; q < 4; ++q) {
                // For 32 bytes the quarters start at 0, 8, 16 and 24.
                const auto begin = a.begin() + ptrdiff_t(q * size / 4);
                EXPECT_TRUE(std::any_of(begin, begin + ptrdiff_t(size / 4),
                                        [](uint8_t x) { return x != 0; }));
            }
        }
    }
    // An empty span must simply return; random_bytes ends the process on failure, which would take
    // the test run with it.
    eng::crypto::random_bytes({});
}

TEST(EqualConstTime, ComparesLengthAndEveryByte) {
    const std::vector<uint8_t> a = {1, 2, 3, 4};
    std::vector<uint8_t> b = a;
    EXPECT_TRUE(equal_const_time(a, b));
    EXPECT_TRUE(equal_const_time({}, {}));
    // The three bytes match the start of a, so only the length check can reject this pair.
    EXPECT_FALSE(equal_const_time(a, std::span(b.data(), 3)));
    for (size_t i = 0; i < b.size(); ++i) {
        // Restored on every pass so that exactly one byte differs, and in its top bit only. A
        // comparison that skipped a position or ignored high bits would fail here.
        b = a;
        b[i] ^= 0x80;
        EXPECT_FALSE(equal_const_time(a, b)) << i;
    }
}

}  // namespace
