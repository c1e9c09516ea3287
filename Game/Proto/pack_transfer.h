#pragma once
// Pack transfer messages: the server's manifest in pieces, the client's request for a pack, and
// the pack's bytes in chunks.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Proto/wire.h"

namespace lkv::proto {

struct ManifestPart {
    static constexpr Msg kCode = Msg::ManifestPart;
    static constexpr size_t kBytes = 0xC000;
    static constexpr uint16_t kMaxCount = 64;  // a client takes no manifest of more pieces
    uint16_t index = 0;
    uint16_t count = 1;
    std::vector<uint8_t> bytes;
    bool operator==(const ManifestPart&) const = default;
    // What a joining client takes: a count of 1..64 and an index below it.
    bool acceptable() const { return count >= 1 && count <= kMaxCount && index < count; }
};

struct ContentRequest {
    static constexpr Msg kCode = Msg::ContentRequest;
    static constexpr size_t kPack = 64;
    std::string pack;
    uint32_t offset = 0;  // the bytes the client already holds
    bool stop = false;    // end the transfer of this pack to me
    bool operator==(const ContentRequest&) const = default;
};

struct ContentChunk {
    static constexpr Msg kCode = Msg::ContentChunk;
    static constexpr size_t kPack = 64, kBytes = 0x6000, kError = 200;
    std::string pack;
    uint32_t total = 0;   // 0 in a queue message
    uint32_t offset = 0;
    std::vector<uint8_t> bytes;
    std::string error;    // why the pack cannot come, then no data
    uint16_t queue = 0;   // the place in the upload queue from 1, sent with no data; 0 when served
    bool operator==(const ContentChunk&) const = default;
};

void write(Writer& w, const ManifestPart& m);
void read(Reader& r, ManifestPart& m);
void write(Writer& w, const ContentRequest& m);
void read(Reader& r, ContentRequest& m);
void write(Writer& w, const ContentChunk& m);
void read(Reader& r, ContentChunk& m);

// The manifest text cut into pieces of at most 0xC000 bytes, in index order; an empty text
// goes as one empty piece.
std::vector<ManifestPart> split_manifest(std::string_view text);

}  // namespace lkv::proto
