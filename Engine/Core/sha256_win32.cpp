// SHA-256 through the system's BCrypt: one provider and hash object per call or stream.
#include <windows.h>
#include <bcrypt.h>

#include "Engine/Core/crypto.h"

namespace eng::crypto {
namespace {

// The provider belongs to its hash: both are closed together.
struct HashState {
    BCRYPT_ALG_HANDLE provider = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

// Takes a half-opened state as well: each handle is tested by itself, and the hash goes before the
// provider it was created from.
void close_hash(HashState* s) {
    if (!s) return;
    if (s->hash) BCryptDestroyHash(s->hash);
    if (s->provider) BCryptCloseAlgorithmProvider(s->provider, 0);
    delete s;
}

// Returns null on failure, after close_hash has released whatever was opened by then. The caller
// owns the result.
HashState* open_hash() {
    auto* s = new HashState;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&s->provider, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !BCRYPT_SUCCESS(BCryptCreateHash(s->provider, &s->hash, nullptr, 0, nullptr, 0, 0))) {
        close_hash(s);
        return nullptr;
    }
    return s;
}

// BCryptHashData takes a 32-bit length, so input goes in pieces of at most 1 GiB: 2.5 GiB makes
// three calls, with the same digest as one run of bytes.
bool feed(BCRYPT_HASH_HANDLE hash, std::span<const uint8_t> data) {
    const uint8_t* p = data.data();
    size_t n = data.size();
    while (n > 0) {
        ULONG piece = n < 0x40000000u ? ULONG(n) : 0x40000000u;
        if (!BCRYPT_SUCCESS(BCryptHashData(hash, const_cast<PUCHAR>(p), piece, 0))) return false;
        p += piece;
        n -= piece;
    }
    return true;
}

}  // namespace

// The digest starts as zeros, so returning early when open_hash fails gives the same zero digest
// as the later failures.
Digest256 sha256(std::span<const uint8_t> data) {
    Digest256 digest{};
    HashState* s = open_hash();
    if (!s) return digest;
    if (!feed(s->hash, data) ||
        !BCRYPT_SUCCESS(BCryptFinishHash(s->hash, digest.data(), ULONG(digest.size()), 0)))
        digest.fill(0);
    close_hash(s);
    return digest;
}

Digest256 sha256(std::string_view text) {
    return sha256(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// A failed open leaves state_ null, which update and finish test for.
Sha256::Sha256() : state_(open_hash()) {}

Sha256::~Sha256() { close_hash(static_cast<HashState*>(state_)); }

void Sha256::update(std::span<const uint8_t> data) {
    if (!state_ || data.empty()) return;
    if (!feed(static_cast<HashState*>(state_)->hash, data)) {
        close_hash(static_cast<HashState*>(state_));
        state_ = nullptr;  // remembered as failed: finish gives the zero digest
    }
}

// A finished BCrypt hash can't take more data, so the state is closed here; later updates do
// nothing and another finish gives zeros.
Digest256 Sha256::finish() {
    Digest256 digest{};
    if (!state_) return digest;
    auto* s = static_cast<HashState*>(state_);
    if (!BCRYPT_SUCCESS(BCryptFinishHash(s->hash, digest.data(), ULONG(digest.size()), 0))) digest.fill(0);
    close_hash(s);
    state_ = nullptr;
    return digest;
}

}  // namespace eng::crypto
