/*
 * Computes SHA-256 through OpenSSL's EVP interface, in one call or as a stream. Both routes take
 * the algorithm from sha256_method, and a failure shows as an all-zero digest instead of an error.
 * In the stream, state_ owns the context; null means it failed or is already finished, so update
 * does nothing and finish gives zeros.
 */
#include <openssl/evp.h>

#include "Engine/Core/crypto.h"

namespace eng::crypto {
namespace {

// Fetched once: the implicit fetch that EVP_sha256() costs on every call takes longer than
// hashing a short input.
const EVP_MD* sha256_method() {
    static const EVP_MD* const method = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        // The fallback is kept in the static too, so a failed fetch is not retried.
        return fetched ? fetched : EVP_sha256();
    }();
    return method;
}

}  // namespace

Digest256 sha256(std::span<const uint8_t> data) {
    Digest256 digest{};
    unsigned int size = 0;
    // An empty span may hold a null pointer; this gives EVP_Digest a real address to go with the
    // length 0.
    static const uint8_t empty = 0;
    const uint8_t* bytes = data.empty() ? &empty : data.data();
    if (EVP_Digest(bytes, data.size(), digest.data(), &size, sha256_method(), nullptr) != 1 ||
        size != digest.size())
        digest.fill(0);
    return digest;
}

Sha256::Sha256() {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context && EVP_DigestInit_ex(context, sha256_method(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        context = nullptr;
    }
    state_ = context;
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(state_));
}

void Sha256::update(std::span<const uint8_t> data) {
    if (!state_ || data.empty()) return;
    if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(state_), data.data(), data.size()) != 1) {
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(state_));
        state_ = nullptr;  // remembered as failed: finish gives the zero digest
    }
}

// Releases the context, so a second finish gives the zero digest.
Digest256 Sha256::finish() {
    Digest256 digest{};
    unsigned int size = 0;
    if (!state_ || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(state_), digest.data(), &size) != 1 ||
        size != digest.size())
        digest.fill(0);
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(state_));
    state_ = nullptr;
    return digest;
}

Digest256 sha256(std::string_view text) {
    return sha256(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace eng::crypto
