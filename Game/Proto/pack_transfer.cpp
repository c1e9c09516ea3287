#include "Game/Proto/pack_transfer.h"

#include <algorithm>

namespace lkv::proto {

void write(Writer& w, const ManifestPart& m) {
    w.u16(m.index);
    w.u16(m.count);
    w.bytes(m.bytes, ManifestPart::kBytes);
}

void read(Reader& r, ManifestPart& m) {
    m.index = r.u16();
    m.count = r.u16();
    r.read_bytes(m.bytes, ManifestPart::kBytes);
}

void write(Writer& w, const ContentRequest& m) {
    w.string(m.pack, ContentRequest::kPack);
    w.u32(m.offset);
    w.flag(m.stop);
}

void read(Reader& r, ContentRequest& m) {
    r.read_string(m.pack, ContentRequest::kPack);
    m.offset = r.u32();
    m.stop = r.flag();
}

void write(Writer& w, const ContentChunk& m) {
    w.string(m.pack, ContentChunk::kPack);
    w.u32(m.total);
    w.u32(m.offset);
    w.bytes(m.bytes, ContentChunk::kBytes);
    w.string(m.error, ContentChunk::kError);
    w.u16(m.queue);
}

void read(Reader& r, ContentChunk& m) {
    r.read_string(m.pack, ContentChunk::kPack);
    m.total = r.u32();
    m.offset = r.u32();
    r.read_bytes(m.bytes, ContentChunk::kBytes);
    r.read_string(m.error, ContentChunk::kError);
    m.queue = r.u16();
}

std::vector<ManifestPart> split_manifest(std::string_view text) {
    const size_t piece = ManifestPart::kBytes;
    const size_t count = text.empty() ? 1 : (text.size() + piece - 1) / piece;
    std::vector<ManifestPart> parts(count);
    for (size_t i = 0; i < count; ++i) {
        parts[i].index = static_cast<uint16_t>(i);
        parts[i].count = static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count);
        const std::string_view slice = text.substr(std::min(text.size(), i * piece), piece);
        parts[i].bytes.assign(slice.begin(), slice.end());
    }
    return parts;
}

}  // namespace lkv::proto
