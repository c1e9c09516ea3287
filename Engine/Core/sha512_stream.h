#pragma once
// SHA-512 in pieces, for Ed25519, which hashes a point, a key and a message together without
// copying them into one buffer.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Engine/Core/crypto.h"

namespace eng::crypto::detail {

// Runs the compression function over whole 128-byte blocks.
void sha512_blocks(uint64_t state[8], const uint8_t* data, size_t blocks);
// The same without the vector and rotate extensions sha512_blocks picks when the processor has
// them.
void sha512_blocks_portable(uint64_t state[8], const uint8_t* data, size_t blocks);
// Pads a last partial block (fewer than 128 bytes) and gives the digest of a message of
// total_bytes bytes.
Digest512 sha512_finish(uint64_t state[8], const uint8_t* tail, size_t tail_bytes,
                        uint64_t total_bytes);
void sha512_init(uint64_t state[8]);

class Sha512Stream {
public:
    Sha512Stream() { sha512_init(state_); }
    void update(std::span<const uint8_t> data);
    Digest512 finish() { return sha512_finish(state_, buffer_, buffered_, total_); }

private:
    uint64_t state_[8];
    uint8_t buffer_[128];
    size_t buffered_ = 0;
    uint64_t total_ = 0;
};

}  // namespace eng::crypto::detail
