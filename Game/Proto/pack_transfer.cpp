/*
 * Gives each of the three pack transfer messages one field list, which serves both its writing and
 * its reading, and cuts the manifest text into numbered pieces. The order of the calls in a list
 * is the order of the bytes on the wire.
 */
#include "Game/Proto/pack_transfer.h"

#include <algorithm>

namespace lkv::proto {

namespace {

template <class Io>
void fields(Io& io, Fields<Io, ManifestPart> m) {
    io.u16(m.index);
    io.u16(m.count);
    io.bytes(m.bytes, ManifestPart::kBytes);
}

template <class Io>
void fields(Io& io, Fields<Io, ContentRequest> m) {
    io.string(m.pack, ContentRequest::kPack);
    io.u32(m.offset);
    io.flag(m.stop);
}

template <class Io>
void fields(Io& io, Fields<Io, ContentChunk> m) {
    io.string(m.pack, ContentChunk::kPack);
    io.u32(m.total);
    io.u32(m.offset);
    io.bytes(m.bytes, ContentChunk::kBytes);
    io.string(m.error, ContentChunk::kError);
    io.u16(m.queue);
}

}  // namespace

LKV_WIRE_BY_FIELDS(ManifestPart)
LKV_WIRE_BY_FIELDS(ContentRequest)
LKV_WIRE_BY_FIELDS(ContentChunk)

std::vector<ManifestPart> split_manifest(std::string_view text) {
    const size_t piece = ManifestPart::kBytes;
    // Rounds up, so 0xC001 bytes make 2 pieces; an empty text still makes one, since acceptable()
    // refuses a count of 0.
    const size_t count = text.empty() ? 1 : (text.size() + piece - 1) / piece;
    std::vector<ManifestPart> parts(count);
    for (size_t i = 0; i < count; ++i) {
        parts[i].index = static_cast<uint16_t>(i);
        // Held at 0xFFFF because a plain cast would wrap: 65537 pieces would claim to be 1.
        parts[i].count = static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count);
        const std::string_view slice = text.substr(std::min(text.size(), i * piece), piece);
        parts[i].bytes.assign(slice.begin(), slice.end());
    }
    return parts;
}

}  // namespace lkv::proto
