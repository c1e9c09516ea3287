/*
 * Turns the bytes of a chunked model or motion file into one ModelFile, or into nothing plus a
 * reason. run checks the magic, then walks the chunks in file order and hands each known kind a
 * reader bounded to that chunk's payload, so a handler's reads cannot shift the next chunk.
 * Results gather in file_, and later chunks look back at it: a track goes to the last motion part,
 * a skin to a mesh already read, a texture name to a material already read. Damaged nodes, motion
 * parts, tracks, meshes and skins end the parse, while materials and texture names accept short
 * payloads.
 */
#include "Game/Data/Models/model_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Engine/Core/bytes.h"

namespace kv {
namespace {

// Every payload read goes through these: a read that would pass the payload's end yields zero,
// sets the flag and leaves the position where it was, so a short field does not swallow the
// counted text after it (materials and texture names read on past a failure).
template <class T>
T get(eng::ByteReader& r) {
    if (r.left() < sizeof(T)) {
        r.failed = true;
        return T{};
    }
    return r.read<T>();
}

// All or nothing, like get. In a material of 10 zero bytes the skip of 68 fails and moves nothing,
// so the name's length is then read from the first four bytes, giving 0 and an empty name.
void skip(eng::ByteReader& r, uint64_t count) {
    if (r.left() < count) {
        r.failed = true;
        return;
    }
    r.skip(count);
}

// NaN and infinity share the flag with short reads, so a full-size node with a NaN scale is
// reported as truncated. The four bytes are consumed in that case and the fields after it still
// line up.
float f32(eng::ByteReader& r) {
    const float v = get<float>(r);
    if (!std::isfinite(v)) {
        r.failed = true;
        return 0;
    }
    return v;
}

eng::Vec3 vec3(eng::ByteReader& r) {
    // Separate declarators are evaluated in order, which fixes x, y, z; as arguments of one
    // function call the reads could run in any order.
    const float x = f32(r), y = f32(r), z = f32(r);
    return {x, y, z};
}

ModelFile::Quat quat(eng::ByteReader& r) {
    ModelFile::Quat q;
    q.x = f32(r);
    q.y = f32(r);
    q.z = f32(r);
    q.w = f32(r);
    return q;
}

std::string cut_at_nul(std::span<const uint8_t> bytes) {
    const char* p = reinterpret_cast<const char*>(bytes.data());
    // An empty span may have a null data pointer, which memchr must not be given. Without a zero
    // byte the whole span is the text.
    const void* nul = bytes.empty() ? nullptr : std::memchr(p, 0, bytes.size());
    return std::string(p, nul ? static_cast<const char*>(nul) - p : bytes.size());
}

std::string fixed_text(eng::ByteReader& r) {
    if (r.left() < 40) {
        r.failed = true;
        return {};
    }
    return r.fixed_string(40);
}

// A uint32 length and the text; an over-long length takes the rest of the payload.
std::string counted_text(eng::ByteReader& r) {
    const uint32_t n = get<uint32_t>(r);
    // Clamping does not set the flag, so an over-long text alone is no fault. A length that cannot
    // be read counts as 0, with the flag set.
    const uint64_t take = std::min<uint64_t>(n, r.left());
    return cut_at_nul(r.take(take));
}

std::string whole_payload(std::span<const uint8_t> payload) { return cut_at_nul(payload); }

// Good for one run: success moves file_ out. The bytes are only viewed, so the caller's buffer
// must outlive the call.
class Parser {
public:
    Parser(std::span<const uint8_t> bytes, std::string* error) : bytes_(bytes), error_(error) {}

    std::optional<ModelFile> run();

private:
    bool fail(const char* text) {
        if (error_) *error_ = text;
        return false;
    }
    template <class... A>
    bool failf(const char* format, A... args) {
        char text[128];
        std::snprintf(text, sizeof text, format, args...);
        return fail(text);
    }

    bool node(eng::ByteReader r, uint32_t version);
    bool motion_part(eng::ByteReader r, uint32_t version);
    bool track(eng::ByteReader r);
    bool mesh(eng::ByteReader r);
    bool skin(eng::ByteReader r);
    void material(eng::ByteReader r, uint32_t version);
    void texture_name(eng::ByteReader r, uint32_t version);

    std::span<const uint8_t> bytes_;
    std::string* error_;
    // Forces the counted layout for nodes, materials and texture names at any version; motion
    // parts need version 3 or more as well.
    bool fx_ = false;  // "FXA " or "FXM "
    ModelFile file_;
};

std::optional<ModelFile> Parser::run() {
    const uint8_t* d = bytes_.data();
    const size_t n = bytes_.size();
    const bool lma = n >= 6 && std::memcmp(d, "LMA ", 4) == 0;
    fx_ = n >= 6 && (std::memcmp(d, "FXA ", 4) == 0 || std::memcmp(d, "FXM ", 4) == 0);
    // The LMA header is 7 bytes and the others 6. A six-byte LMA must stop here, or n - p below
    // would be 6 - 7 and wrap.
    if ((!lma && !fx_) || (lma && n == 6)) {
        fail("not an LMA, FXA or FXM file");
        return std::nullopt;
    }
    size_t p = lma ? 7 : 6;
    for (;;) {
        const size_t left = n - p;
        // Landing exactly on the end is the only success, so a bare header gives an empty
        // ModelFile.
        if (left == 0) return std::move(file_);
        if (left < 12) {
            failf("%zu trailing bytes", left);
            return std::nullopt;
        }
        eng::ByteReader header(d + p, 12);
        const uint32_t kind = header.read<uint32_t>();
        const uint32_t size = header.read<uint32_t>();
        const uint32_t version = header.read<uint32_t>();
        // Compared with what is left, so no sum can wrap.
        if (size > left - 12) {
            failf("chunk %u at %zu runs past the end", kind, p);
            return std::nullopt;
        }
        const eng::ByteReader payload(d + p + 12, size);
        bool ok = true;
        switch (kind) {
            case 0: ok = node(payload, version); break;
            case 1: ok = motion_part(payload, version); break;
            case 2: ok = track(payload); break;
            case 3: ok = mesh(payload); break;
            case 4: ok = skin(payload); break;
            case 6: material(payload, version); break;
            case 7: texture_name(payload, version); break;
            // Other kinds are stepped over by their size and do not fail the file.
            default: break;
        }
        if (!ok) return std::nullopt;
        p += 12 + size_t{size};
    }
}

bool Parser::node(eng::ByteReader r, uint32_t version) {
    ModelFile::Node out;
    // The counted layout opens with 12 + 16 + 16 + 12 + 12 = 68 bytes. A name length that is too
    // long swallows the rest, so the parent's length then cannot be read and the node fails.
    if (fx_ || version >= 3) {
        out.position = vec3(r);
        out.rotation = quat(r);
        skip(r, 16);
        out.scale = vec3(r);
        skip(r, 12);
        out.name = counted_text(r);
        out.parent = counted_text(r);
    } else {
        // A short fixed node is dropped without an error and takes no index. The fields read need
        // only 120 of the 184 bytes, so past this check just a non-finite value can set the flag.
        if (r.size < 184) return true;
        out.name = fixed_text(r);
        out.parent = fixed_text(r);
        out.position = vec3(r);
        out.rotation = quat(r);
        out.scale = vec3(r);
    }
    if (r.failed) return fail("truncated node");
    file_.nodes.push_back(std::move(out));
    return true;
}

bool Parser::motion_part(eng::ByteReader r, uint32_t version) {
    ModelFile::MotionPart out;
    // Both conditions are needed here, unlike in node, so an LMA file has fixed motion parts at
    // any version.
    if (fx_ && version >= 3) {
        out.position = vec3(r);
        out.rotation = quat(r);
        out.scale = vec3(r);
        skip(r, 40);
        out.name = counted_text(r);
    } else {
        // The fixed record is 40 + 12 + 16 + 12 = 80 bytes; a shorter one adds no part.
        if (r.size < 80) return true;
        out.name = fixed_text(r);
        out.position = vec3(r);
        out.rotation = quat(r);
        out.scale = vec3(r);
    }
    if (r.failed) return fail("truncated motion part");
    file_.motion_parts.push_back(std::move(out));
    return true;
}

// The key size alone tells the kind of track: a time and a Vec3 make 16 bytes, a time and a Quat
// 20. A 56-byte payload with 3 keys has 48 / 3 = 16, so it holds positions.
bool Parser::track(eng::ByteReader r) {
    if (file_.motion_parts.empty()) return fail("track before any motion part");
    if (r.size < 8) return fail("empty track");
    const uint32_t keys = get<uint32_t>(r);
    // keys is a divisor below, so zero has to be refused first.
    if (keys == 0) return fail("empty track");
    skip(r, 4);
    const uint64_t body = r.size - 8;
    if (body % keys != 0) return fail("track does not divide into its keys");
    const uint64_t key_size = body / keys;
    if (key_size != 16 && key_size != 20) return failf("track key is %zu bytes", size_t(key_size));
    // keys × key_size is the payload, so the lists are no bigger than the file.
    ModelFile::MotionPart& part = file_.motion_parts.back();
    std::vector<float> times;
    times.reserve(keys);
    if (key_size == 20) {
        std::vector<ModelFile::Quat> values;
        values.reserve(keys);
        for (uint32_t i = 0; i < keys; ++i) {
            times.push_back(f32(r));
            values.push_back(quat(r));
        }
        part.rotation_times = std::move(times);
        part.rotations = std::move(values);
    } else {
        std::vector<eng::Vec3> values;
        values.reserve(keys);
        for (uint32_t i = 0; i < keys; ++i) {
            times.push_back(f32(r));
            values.push_back(vec3(r));
        }
        // The first position track is kept, while a later rotation track replaces the earlier one.
        // An ignored track has still been read, so a NaN in it fails the file.
        if (part.positions.empty()) {
            part.position_times = std::move(times);
            part.positions = std::move(values);
        }
    }
    if (r.failed) return fail("truncated track");
    return true;
}

bool Parser::mesh(eng::ByteReader r) {
    ModelFile::Mesh out;
    out.node = get<uint32_t>(r);
    out.vertex_count = get<uint32_t>(r);
    const uint32_t index_total = get<uint32_t>(r);
    const uint32_t submeshes = get<uint32_t>(r);
    const uint32_t sets = get<uint32_t>(r);
    skip(r, 4);
    if (r.failed || submeshes > 4096 || sets > 8) return fail("bad mesh header");
    // Skin entry 4, position 12, normal 12 and 8 for each coordinate set: 28 to 92 bytes.
    const uint64_t vertex_size = 28 + 8 * uint64_t{sets};
    uint64_t vertex_sum = 0, index_sum = 0;
    out.submeshes.reserve(std::min<uint64_t>(submeshes, r.left() / 12));
    for (uint32_t s = 0; s < submeshes; ++s) {
        ModelFile::Submesh sub;
        sub.material = get<uint8_t>(r);
        skip(r, 3);
        const uint32_t index_count = get<uint32_t>(r);
        const uint32_t vertex_count = get<uint32_t>(r);
        if (r.failed || index_count % 3 != 0) return fail("bad submesh header");
        // In 64 bits: a crafted count must not wrap below the bytes left.
        const uint64_t need = uint64_t{vertex_count} * vertex_size + 4 * uint64_t{index_count};
        // Has to precede the resizes, since it bounds both allocations by the bytes really
        // present.
        if (need > r.left()) return fail("submesh is bigger than the chunk");
        sub.vertices.resize(vertex_count);
        for (ModelFile::Vertex& v : sub.vertices) {
            v.skin_entry = get<uint32_t>(r);
            v.position = vec3(r);
            v.normal = vec3(r);
            // Only the first set is kept. The test also guards sets - 1, which would wrap at zero.
            if (sets >= 1) {
                v.uv.u = f32(r);
                v.uv.v = f32(r);
                skip(r, 8 * uint64_t{sets - 1});
            }
        }
        sub.indices.resize(index_count);
        for (uint32_t& index : sub.indices) {
            index = get<uint32_t>(r);
            if (index >= vertex_count) return fail("submesh index out of range");
        }
        if (r.failed) return fail("truncated submesh");
        vertex_sum += vertex_count;
        index_sum += index_count;
        out.submeshes.push_back(std::move(sub));
    }
    // skin counts its lists by the header's vertex_count, so that total must equal the vertices
    // really read.
    if (vertex_sum != out.vertex_count || index_sum != index_total) {
        return failf("submeshes hold %llu/%u vertices and %llu/%u indices",
                     static_cast<unsigned long long>(vertex_sum), out.vertex_count,
                     static_cast<unsigned long long>(index_sum), index_total);
    }
    file_.meshes.push_back(std::move(out));
    return true;
}

bool Parser::skin(eng::ByteReader r) {
    const uint32_t node = get<uint32_t>(r);
    ModelFile::Mesh* target = nullptr;
    // Searched from the back, so of two meshes on one node the later gets the skin.
    for (auto it = file_.meshes.rbegin(); it != file_.meshes.rend(); ++it) {
        if (it->node == node) {
            target = &*it;
            break;
        }
    }
    if (!target) return fail("skin for a mesh that is not there");
    std::vector<std::vector<ModelFile::Influence>> lists;
    // Every list takes at least 9 bytes, so the bytes left bound what is worth reserving.
    lists.reserve(std::min<uint64_t>(target->vertex_count, r.left() / 9));
    // Only nodes read before this chunk count, so a skin must follow the nodes it names.
    const size_t nodes = file_.nodes.size();
    for (uint32_t v = 0; v < target->vertex_count; ++v) {
        const bool was_failed = r.failed;
        const uint8_t count = get<uint8_t>(r);
        // A non-finite weight surfaces here at the next vertex, or after the loop when it was in
        // the last list.
        if (r.failed || was_failed || count < 1 || count > 8) return fail("bad influence count");
        std::vector<ModelFile::Influence> list(count);
        for (ModelFile::Influence& influence : list) {
            influence.node = get<uint16_t>(r);
            skip(r, 2);
            influence.weight = f32(r);
            if (influence.node >= nodes) return fail("influence on a node that is not there");
        }
        lists.push_back(std::move(list));
    }
    // Three vertices with one influence each need 4 + 3 × 9 = 31 bytes; a 32nd is refused.
    if (r.failed || r.left() != 0) return fail("skin does not cover its mesh exactly");
    target->skin = std::move(lists);
    return true;
}

// Appends even for an empty payload, because texture names find materials by position and a
// dropped entry would shift the later ones.
void Parser::material(eng::ByteReader r, uint32_t version) {
    ModelFile::Material out;
    if (fx_ || version >= 5) {
        skip(r, 68);
        out.name = counted_text(r);
    } else {
        out.name = whole_payload({r.data, size_t(r.size)});
    }
    file_.materials.push_back(std::move(out));
}

// The counted layout names its material, and an index past the end falls to the last one: 7 with
// two materials means material 1. The other layout uses the latest material. A name before any
// material is dropped.
void Parser::texture_name(eng::ByteReader r, uint32_t version) {
    auto& materials = file_.materials;
    if (fx_ || version >= 4) {
        skip(r, 2);
        const uint16_t index = get<uint16_t>(r);
        skip(r, 24);
        std::string name = counted_text(r);
        if (materials.empty()) return;
        (index < materials.size() ? materials[index] : materials.back()).textures.push_back(std::move(name));
    } else {
        if (materials.empty()) return;
        materials.back().textures.push_back(whole_payload({r.data, size_t(r.size)}));
    }
}

}  // namespace

std::optional<ModelFile> read_model_file(std::span<const uint8_t> bytes, std::string* error) {
    return Parser(bytes, error).run();
}

}  // namespace kv
