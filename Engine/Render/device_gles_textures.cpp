// OpenGL ES back end: texture storage, uploads, and BC textures decoded on the CPU where the
// card takes no DXT data.
#include <algorithm>
#include <vector>

#include "Engine/Core/bc.h"
#include "Engine/Core/log.h"
#include "Engine/Render/device_gles.h"
#include "Engine/Render/gles_api.h"
#include "Engine/Render/gles_rules.h"

namespace eng {

namespace {

// Creates OpenGL ES textures with immutable storage, fills them from initial data, and later
// replaces the pixels of plain 2D ones. The engine's texture format is first translated into GL
// enums, which then drive the allocation, the filter choice and the upload calls. Block-compressed
// data goes to the card as it is when DXT is supported, and is otherwise expanded to RGBA8 one
// level at a time. Creation and updates both bind through one reserved texture unit, whose record
// in the device must match what GL has bound there.
struct GlFormat {
    GLenum internal = 0, format = 0, type = 0;
};

// The internal formats are sized ones, as glTexStorage requires. BC entries leave format and type
// at zero because compressed uploads pass only the internal format. A value outside the switch
// yields all zeros.
GlFormat gl_format(TextureFormat f) {
    switch (f) {
        case TextureFormat::rgba8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case TextureFormat::r8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        case TextureFormat::r16f: return {GL_R16F, GL_RED, GL_HALF_FLOAT};
        case TextureFormat::rg16f: return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
        case TextureFormat::rgba16f: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
        case TextureFormat::r11g11b10f:
            return {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV};
        case TextureFormat::r32f: return {GL_R32F, GL_RED, GL_FLOAT};
        case TextureFormat::rgba32f: return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
        case TextureFormat::bc1: return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0};
        case TextureFormat::bc2: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0};
        case TextureFormat::bc3: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0};
        case TextureFormat::d24s8:
            return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
        case TextureFormat::d32f: return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
    }
    return {};
}

// Sample counts of 0 and 1 both mean an ordinary 2D texture.
GLenum target_of(const TextureDesc& d) {
    if (d.kind == TextureKind::cube) return GL_TEXTURE_CUBE_MAP;
    if (d.kind == TextureKind::array2d) return GL_TEXTURE_2D_ARRAY;
    return d.samples >= 2 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
}

}  // namespace

// Returns null when the initial data has the wrong count, multisample storage is unavailable, or
// GL reports an error. Empty initial data is valid and only allocates storage.
std::shared_ptr<Texture> DeviceGLES::create_texture(const TextureDesc& desc,
                                                    std::span<const SubresourceData> initial) {
    TextureDesc d = desc;
    const TextureFormat source_format = desc.format;
    const bool decode = is_bc(source_format) && !dxt_;
    // The texture keeps this changed description, so its byte count reflects the expanded size and
    // update_texture later treats it as a plain RGBA8 texture.
    if (decode) d.format = TextureFormat::rgba8;

    auto texture = std::make_shared<TextureGL>();
    texture->desc = d;
    texture->bytes = texture_bytes(d);
    texture->device = link_;
    texture->serial = texture_serial_++;

    const int32_t layers = d.kind == TextureKind::cube ? 6 : std::max(d.layers, 1);
    const int32_t mips = std::max(d.mips, 1);
    // Data must cover every level of every layer or be absent altogether: a cube with 3 mips needs
    // 6 * 3 = 18 entries. Checking here means no GL object exists yet on this failure.
    if (!initial.empty() && initial.size() != size_t(layers) * size_t(mips)) return nullptr;
    const int32_t w0 = std::max(d.width, 1), h0 = std::max(d.height, 1);
    // Storage follows the format kept on the card, while uploads describe the caller's data. The
    // two differ only when BC is decoded, and that path names RGBA8 itself.
    const GlFormat stored = gl_format(d.format);
    const GlFormat given = gl_format(source_format);
    const GLenum target = target_of(d);
    // Depth formats are never filtered linearly, and 32-bit float formats only where the card
    // supports it. Linear filtering of an unfilterable format would make the texture incomplete.
    const bool linear = !(d.format == TextureFormat::d24s8 || d.format == TextureFormat::d32f ||
                          ((d.format == TextureFormat::r32f || d.format == TextureFormat::rgba32f) &&
                           !float_filter_));
    texture->linear = linear ? 1 : 0;

    glGenTextures(1, &texture->name);
    bind_for_upload(target, texture->name);

    if (d.samples >= 2) {
        if (!tex_storage_ms_) return nullptr;
        reinterpret_cast<PFNGLTEXSTORAGE2DMULTISAMPLEPROC>(tex_storage_ms_)(
            target, d.samples, stored.internal, w0, h0, GL_TRUE);
    } else if (d.kind == TextureKind::array2d) {
        glTexStorage3D(GL_TEXTURE_2D_ARRAY, mips, stored.internal, w0, h0, layers);
    } else {
        // With the cube target this one call allocates all six faces.
        glTexStorage2D(target, mips, stored.internal, w0, h0);
    }
    // Multisample textures have no mip chain and GL rejects sampler parameters on them, so they
    // skip this block. For the others, 5 mips give a maximum level of 4.
    if (d.samples <= 1) {
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, mips - 1);
        GLint min_filter = !linear ? GL_NEAREST
                           : desc.mips >= 2 ? GL_LINEAR_MIPMAP_LINEAR
                                            : GL_LINEAR;
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min_filter);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    }

    if (!initial.empty()) {
        std::vector<uint8_t> decoded;
        for (int32_t l = 0; l < layers; ++l) {
            for (int32_t m = 0; m < mips; ++m) {
                // Entries run through all mips of one layer before the next layer: with 3 mips,
                // layer 2 mip 1 is entry 2 * 3 + 1 = 7.
                const SubresourceData& data = initial[size_t(l) * size_t(mips) + size_t(m)];
                // Each side halves separately and stops at 1, so a 16x4 texture is 2x1 at mip 3.
                const int32_t w = std::max(w0 >> m, 1), h = std::max(h0 >> m, 1);
                // The six face enums are consecutive, so the layer index selects the face,
                // starting at +X.
                const GLenum upload_target =
                    d.kind == TextureKind::cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(l) : target;
                const bool array = d.kind == TextureKind::array2d;
                // A level without data stays allocated, but its contents are undefined.
                if (!data.data) continue;
                if (decode) {
                    // One level at a time, freed after its upload. Blocks the data lack stay
                    // transparent black.
                    const size_t columns = std::max<size_t>(1, (size_t(w) + 3) / 4);
                    const size_t rows = (size_t(h) + 3) / 4;
                    // The last block row counts only its real blocks, since the source may end
                    // without pitch padding. A 10x10 BC1 level with a pitch of 32 has 3 columns
                    // and 3 rows, giving 2 * 32 + 3 * 8 = 88 bytes.
                    const size_t bytes =
                        (rows - 1) * size_t(data.row_pitch) + columns * bc_block_bytes(source_format);
                    decoded.assign(size_t(w) * size_t(h) * 4, 0);
                    decode_bc_level(source_format, {static_cast<const uint8_t*>(data.data), bytes},
                                    uint32_t(w), uint32_t(h), data.row_pitch, decoded.data());
                    if (array) {
                        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, m, 0, 0, l, w, h, 1, GL_RGBA,
                                        GL_UNSIGNED_BYTE, decoded.data());
                    } else {
                        glTexSubImage2D(upload_target, m, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                                        decoded.data());
                    }
                    decoded.clear();
                    decoded.shrink_to_fit();
                } else if (!is_bc(source_format)) {
                    // GL wants the row length in pixels, not bytes: a pitch of 1024 in RGBA8
                    // becomes 256. The lower bound of 1 prevents division by zero.
                    glPixelStorei(GL_UNPACK_ROW_LENGTH,
                                  GLint(data.row_pitch / std::max(bytes_per_pixel(d.format), 1u)));
                    if (array) {
                        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, m, 0, 0, l, w, h, 1, given.format,
                                        given.type, data.data);
                    } else {
                        glTexSubImage2D(upload_target, m, 0, 0, w, h, given.format, given.type,
                                        data.data);
                    }
                    // Row length is context state, and the decoded upload above relies on zero,
                    // meaning tightly packed rows.
                    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
                } else {
                    // Partial blocks count as whole rows, so a height of 10 gives 3. GL checks
                    // this size against the level's dimensions, so block rows must be tightly
                    // packed.
                    const GLsizei size = GLsizei((size_t(h) + 3) / 4 * size_t(data.row_pitch));
                    if (array) {
                        glCompressedTexSubImage3D(GL_TEXTURE_2D_ARRAY, m, 0, 0, l, w, h, 1,
                                                  given.internal, size, data.data);
                    } else {
                        glCompressedTexSubImage2D(upload_target, m, 0, 0, w, h, given.internal,
                                                  size, data.data);
                    }
                }
            }
        }
    }

    // GL holds an error flag until it is read, so one check covers the storage, parameter and
    // upload calls together.
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log::print(log::warn, "OpenGL ES: texture %dx%d format %d failed (0x%x)", w0, h0,
                   int(d.format), unsigned(error));
        return nullptr;
    }
    return texture;
}

// Uploads go through the last unit, which no program samples, so the units the draws use keep
// what they have bound.
void DeviceGLES::bind_for_upload(uint32_t target, uint32_t name) {
    UnitState& unit = units_[kUploadUnit];
    glActiveTexture(GL_TEXTURE0 + kUploadUnit);
    // A unit has a separate binding for each target, but the record holds only one. Clearing the
    // old target keeps the record complete. The upload unit stays active afterwards, so binding
    // elsewhere requires selecting that unit first.
    if (unit.target != 0 && unit.target != target) glBindTexture(unit.target, 0);
    glBindTexture(target, name);
    unit.name = name;
    unit.target = target;
}

// Replaces the whole of mip 0 and leaves other mips as they were. Pixels must be in the stored
// format, which is RGBA8 for a decoded BC texture. Unsuitable textures and null pixels are ignored
// silently.
void DeviceGLES::update_texture(Texture& t, const void* pixels, uint32_t row_pitch) {
    auto& texture = static_cast<TextureGL&>(t);
    // Only plain 2D textures of pixel formats can take new pixels.
    if (texture.external || texture.name == 0 || texture.desc.kind != TextureKind::tex2d ||
        texture.desc.samples >= 2 || is_bc(texture.desc.format) || !pixels) {
        return;
    }
    const GlFormat f = gl_format(texture.desc.format);
    bind_for_upload(GL_TEXTURE_2D, texture.name);
    // A pitch of 0 gives a row length of 0, which GL reads as tightly packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH,
                  GLint(row_pitch / std::max(bytes_per_pixel(texture.desc.format), 1u)));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, std::max(texture.desc.width, 1),
                    std::max(texture.desc.height, 1), f.format, f.type, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// The format plays no part in the answer. The rule is told whether multisample storage exists,
// because create_texture fails without it for 2 or more samples.
int32_t DeviceGLES::max_samples(TextureFormat, int32_t requested) {
    return gles::max_samples_for(requested, tex_storage_ms_ != nullptr, max_samples_);
}

}  // namespace eng
