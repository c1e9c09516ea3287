// Our hashes and Ed25519 against OpenSSL's, one benchmark pair per operation; ours also
// report their time over OpenSSL's in the same run ("vs_openssl").
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "Engine/Core/bench_peer.h"
#include "Engine/Core/crypto.h"

namespace {

// A fixed pattern, so both sides of a comparison hash the same bytes in every run: index 0 gives
// 7, index 1 gives 138, and index 2 gives 269, which wraps to 13.
std::vector<uint8_t> filled(size_t n) {
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i) data[i] = uint8_t(i * 131 + 7);
    return data;
}

// OpenSSL's digest fetched once, with one context reused: what a program hashing many inputs
// would do (the one-shot calls look the algorithm up on every call).
class OpenSslDigest {
public:
    // Fetching and allocating happen here, outside the measured calls. A failure aborts, as timing
    // a digest that never ran would give a meaningless figure.
    explicit OpenSslDigest(const char* name)
        : md_(EVP_MD_fetch(nullptr, name, nullptr)), ctx_(EVP_MD_CTX_new()) {
        if (!md_ || !ctx_) std::abort();
    }
    ~OpenSslDigest() {
        EVP_MD_CTX_free(ctx_);
        EVP_MD_free(md_);
    }
    // The object owns both OpenSSL handles, and a copy would free them a second time.
    OpenSslDigest(const OpenSslDigest&) = delete;
    OpenSslDigest& operator=(const OpenSslDigest&) = delete;

    // The caller's buffer must hold the whole digest, 32 bytes for SHA256 and 64 for SHA512, since
    // no capacity is passed. Initialising again on each call is what lets one context serve many
    // messages.
    void hash(const std::vector<uint8_t>& data, uint8_t* digest) {
        unsigned int size = 0;
        if (!EVP_DigestInit_ex2(ctx_, md_, nullptr) ||
            !EVP_DigestUpdate(ctx_, data.data(), data.size()) ||
            !EVP_DigestFinal_ex(ctx_, digest, &size))
            std::abort();
    }

private:
    EVP_MD* md_;
    EVP_MD_CTX* ctx_;
};

// Gives race two callables over the same input, ours first and OpenSSL's as the peer. The input
// and the OpenSSL context are built beforehand, so neither callable includes their setup.
void Sha256_Ours(benchmark::State& state) {
    const auto data = filled(size_t(state.range(0)));
    OpenSslDigest openssl("SHA256");
    uint8_t digest[32];
    eng::bench::race(
        state, "openssl", [&] { benchmark::DoNotOptimize(eng::crypto::sha256(data)); },
        [&] {
            openssl.hash(data, digest);
            benchmark::DoNotOptimize(digest);
        });
    // Turns time into throughput: 1000 iterations over 1024 bytes count as 1,024,000 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void Sha256_OpenSsl(benchmark::State& state) {
    const auto data = filled(size_t(state.range(0)));
    OpenSslDigest openssl("SHA256");
    uint8_t digest[32];
    // DoNotOptimize makes the digest count as used, so the compiler cannot drop the work that
    // produced it.
    for (auto _ : state) {
        openssl.hash(data, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Same arrangement as Sha256_Ours, but the buffer must be 64 bytes, because OpenSslDigest::hash
// writes the full SHA-512 digest into it.
void Sha512_Ours(benchmark::State& state) {
    const auto data = filled(size_t(state.range(0)));
    OpenSslDigest openssl("SHA512");
    uint8_t digest[64];
    eng::bench::race(
        state, "openssl", [&] { benchmark::DoNotOptimize(eng::crypto::sha512(data)); },
        [&] {
            openssl.hash(data, digest);
            benchmark::DoNotOptimize(digest);
        });
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void Sha512_OpenSsl(benchmark::State& state) {
    const auto data = filled(size_t(state.range(0)));
    OpenSslDigest openssl("SHA512");
    uint8_t digest[64];
    for (auto _ : state) {
        openssl.hash(data, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The small size mostly shows per-call overhead, the megabyte shows the compression loop. At 64
// bytes the padding pushes SHA-256 to two 64-byte blocks, while SHA-512 fits message and padding
// (64 + 17 = 81 bytes) into one of 128.
BENCHMARK(Sha256_Ours)->Arg(64)->Arg(1024)->Arg(1 << 20);
BENCHMARK(Sha256_OpenSsl)->Arg(64)->Arg(1024)->Arg(1 << 20);
BENCHMARK(Sha512_Ours)->Arg(64)->Arg(1024)->Arg(1 << 20);
BENCHMARK(Sha512_OpenSsl)->Arg(64)->Arg(1024)->Arg(1 << 20);

// One fixed seed for both libraries, so they work with the same key pair and the signatures repeat
// from run to run.
constexpr std::array<uint8_t, 32> kSeed = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                           17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                           31, 32};
constexpr size_t kMessageBytes = 128;

// Holds the key pair of kSeed as two separate OpenSSL objects and frees both at the end of the
// benchmark. The public half is exported as raw bytes and imported again, so verification gets a
// key object without the private part.
struct OpenSslKeys {
    EVP_PKEY* private_key;
    EVP_PKEY* public_key;
    OpenSslKeys() {
        private_key =
            EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, kSeed.data(), kSeed.size());
        uint8_t raw[32];
        // Goes in as the buffer's capacity and comes back as the number of bytes written, 32 for
        // Ed25519.
        size_t size = sizeof raw;
        EVP_PKEY_get_raw_public_key(private_key, raw, &size);
        public_key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw, size);
    }
    ~OpenSslKeys() {
        EVP_PKEY_free(private_key);
        EVP_PKEY_free(public_key);
    }
};

// Taking the signature as a reference to an array keeps sizeof at 64; a pointer parameter would
// yield the pointer's size.
void openssl_sign(EVP_MD_CTX* ctx, EVP_PKEY* key, const std::vector<uint8_t>& message,
                  uint8_t (&signature)[64]) {
    // EVP_DigestSign reads this as capacity and overwrites it with the length, so it is set afresh
    // on each call.
    size_t size = sizeof signature;
    // The digest argument is null because Ed25519 does its own hashing. Initialisation belongs to
    // the measured work here, as the context is set up anew for each signature.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(ctx, signature, &size, message.data(), message.size());
    benchmark::DoNotOptimize(signature);
}

// ed25519_sign ignores the public key given to it and derives it from the seed, so the time on our
// side covers two base-point multiplications: one for the key and one for R.
void Ed25519Sign_Ours(benchmark::State& state) {
    const auto message = filled(kMessageBytes);
    const auto public_key = eng::crypto::ed25519_key_pair(kSeed);
    OpenSslKeys keys;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    uint8_t signature[64];
    eng::bench::race(
        state, "openssl",
        [&] { benchmark::DoNotOptimize(eng::crypto::ed25519_sign(message, kSeed, public_key)); },
        [&] { openssl_sign(ctx, keys.private_key, message, signature); });
    EVP_MD_CTX_free(ctx);
}

void Ed25519Sign_OpenSsl(benchmark::State& state) {
    const auto message = filled(kMessageBytes);
    OpenSslKeys keys;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    uint8_t signature[64];
    for (auto _ : state) openssl_sign(ctx, keys.private_key, message, signature);
    EVP_MD_CTX_free(ctx);
}

// Both sides check the same valid signature, made by our signer. A valid one matters for the
// timing: ed25519_verify returns early when S is not canonical or the key does not decode.
void Ed25519Verify_Ours(benchmark::State& state) {
    const auto message = filled(kMessageBytes);
    const auto public_key = eng::crypto::ed25519_key_pair(kSeed);
    const auto signature = eng::crypto::ed25519_sign(message, kSeed, public_key);
    OpenSslKeys keys;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    eng::bench::race(
        state, "openssl",
        [&] { benchmark::DoNotOptimize(eng::crypto::ed25519_verify(message, signature, public_key)); },
        [&] {
            EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, keys.public_key);
            benchmark::DoNotOptimize(EVP_DigestVerify(ctx, signature.data(), signature.size(),
                                                      message.data(), message.size()));
        });
    EVP_MD_CTX_free(ctx);
}

// Signs once with OpenSSL before the loop, so this benchmark depends on none of our Ed25519 code.
// The context used for signing is then initialised again for each verification.
void Ed25519Verify_OpenSsl(benchmark::State& state) {
    const auto message = filled(kMessageBytes);
    OpenSslKeys keys;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    uint8_t signature[64];
    size_t size = sizeof signature;
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, keys.private_key);
    EVP_DigestSign(ctx, signature, &size, message.data(), message.size());
    for (auto _ : state) {
        EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, keys.public_key);
        benchmark::DoNotOptimize(
            EVP_DigestVerify(ctx, signature, size, message.data(), message.size()));
    }
    EVP_MD_CTX_free(ctx);
}

// Has no OpenSSL peer and reports plain time: one SHA-512 of the seed and one base-point
// multiplication, the same steps ed25519_sign begins with.
void Ed25519KeyPair_Ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(eng::crypto::ed25519_key_pair(kSeed));
}

// No Arg here, since the message length is fixed by kMessageBytes.
BENCHMARK(Ed25519Sign_Ours);
BENCHMARK(Ed25519Sign_OpenSsl);
BENCHMARK(Ed25519Verify_Ours);
BENCHMARK(Ed25519Verify_OpenSsl);
BENCHMARK(Ed25519KeyPair_Ours);

}  // namespace

