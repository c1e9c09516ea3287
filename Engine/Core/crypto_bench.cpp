// Our hashes and Ed25519 against OpenSSL's, one benchmark pair per operation.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <vector>

#include "Engine/Core/crypto.h"

namespace {

std::vector<uint8_t> filled(size_t n) {
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i) data[i] = uint8_t(i * 131 + 7);
    return data;
}

void Sha256_Ours(benchmark::State& state) {
    const auto data = filled(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(eng::crypto::sha256(data));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void Sha256_OpenSsl(benchmark::State& state) {
    const auto data = filled(size_t(state.range(0)));
    uint8_t digest[32];
    for (auto _ : state) {
        SHA256(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void Sha512_Ours(benchmark::State& state) {
    const auto data = filled(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(eng::crypto::sha512(data));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void Sha512_OpenSsl(benchmark::State& state) {
    const auto data = filled(size_t(state.range(0)));
    uint8_t digest[64];
    for (auto _ : state) {
        SHA512(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(Sha256_Ours)->Arg(64)->Arg(1024)->Arg(1 << 20);
BENCHMARK(Sha256_OpenSsl)->Arg(64)->Arg(1024)->Arg(1 << 20);
BENCHMARK(Sha512_Ours)->Arg(64)->Arg(1024)->Arg(1 << 20);
BENCHMARK(Sha512_OpenSsl)->Arg(64)->Arg(1024)->Arg(1 << 20);

constexpr std::array<uint8_t, 32> kSeed = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                           17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                           31, 32};
constexpr size_t kMessageBytes = 128;

struct OpenSslKeys {
    EVP_PKEY* private_key;
    EVP_PKEY* public_key;
    OpenSslKeys() {
        private_key =
            EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, kSeed.data(), kSeed.size());
        uint8_t raw[32];
        size_t size = sizeof raw;
        EVP_PKEY_get_raw_public_key(private_key, raw, &size);
        public_key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw, size);
    }
    ~OpenSslKeys() {
        EVP_PKEY_free(private_key);
        EVP_PKEY_free(public_key);
    }
};

void Ed25519Sign_Ours(benchmark::State& state) {
    const auto message = filled(kMessageBytes);
    const auto public_key = eng::crypto::ed25519_key_pair(kSeed);
    for (auto _ : state)
        benchmark::DoNotOptimize(eng::crypto::ed25519_sign(message, kSeed, public_key));
}

void Ed25519Sign_OpenSsl(benchmark::State& state) {
    const auto message = filled(kMessageBytes);
    OpenSslKeys keys;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    uint8_t signature[64];
    for (auto _ : state) {
        size_t size = sizeof signature;
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, keys.private_key);
        EVP_DigestSign(ctx, signature, &size, message.data(), message.size());
        benchmark::DoNotOptimize(signature);
    }
    EVP_MD_CTX_free(ctx);
}

void Ed25519Verify_Ours(benchmark::State& state) {
    const auto message = filled(kMessageBytes);
    const auto public_key = eng::crypto::ed25519_key_pair(kSeed);
    const auto signature = eng::crypto::ed25519_sign(message, kSeed, public_key);
    for (auto _ : state)
        benchmark::DoNotOptimize(eng::crypto::ed25519_verify(message, signature, public_key));
}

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

void Ed25519KeyPair_Ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(eng::crypto::ed25519_key_pair(kSeed));
}

BENCHMARK(Ed25519Sign_Ours);
BENCHMARK(Ed25519Sign_OpenSsl);
BENCHMARK(Ed25519Verify_Ours);
BENCHMARK(Ed25519Verify_OpenSsl);
BENCHMARK(Ed25519KeyPair_Ours);

}  // namespace

