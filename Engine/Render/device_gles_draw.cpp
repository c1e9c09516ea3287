// OpenGL ES back end: programs from shader bundles, state objects, targets and the viewport, and
// the draw calls with the state they need applied first.
#include <algorithm>
#include <cstring>

#include "Engine/Core/error.h"
#include "Engine/Core/log.h"
#include "Engine/Render/device_gles.h"
#include "Engine/Render/gles_api.h"
#include "Engine/Render/gles_rules.h"

namespace eng {

namespace {

// Gives the semantic's part of a vertex input name. create_program puts "in_var_" before it, so
// these strings must match the inputs in the GLSL texts letter for letter; a mismatch leaves the
// attribute without a location.
const char* semantic_name(VertexSemantic s) {
    switch (s) {
        case VertexSemantic::position: return "POSITION";
        case VertexSemantic::normal: return "NORMAL";
        case VertexSemantic::texcoord: return "TEXCOORD";
        case VertexSemantic::color: return "COLOR";
        case VertexSemantic::blendindices: return "BLENDINDICES";
        case VertexSemantic::blendweight: return "BLENDWEIGHT";
    }
    // Reached only by a value outside the enum; the name built from it is then the bare prefix
    // plus the index.
    return "";
}

// Linear search for an exact, case-sensitive match. Returns null for a bundle without GLSL, for a
// null name and for an unknown one. The pointer goes into the bundle's own table, so it lasts only
// as long as that table.
const GlslEntry* find_entry(const ShaderBundle& bundle, const char* name) {
    if (!bundle.glsl || !name) return nullptr;
    for (uint64_t i = 0; i < bundle.glsl_count; ++i) {
        const GlslEntry& e = bundle.glsl[i];
        if (e.name && std::strcmp(e.name, name) == 0) return &e;
    }
    return nullptr;
}

GLenum blend_factor(BlendFactor f) {
    switch (f) {
        case BlendFactor::zero: return GL_ZERO;
        case BlendFactor::one: return GL_ONE;
        case BlendFactor::src_colour: return GL_SRC_COLOR;
        case BlendFactor::src_alpha: return GL_SRC_ALPHA;
        case BlendFactor::inv_src_alpha: return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::dst_colour: return GL_DST_COLOR;
    }
    return GL_ONE;
}

// Anything other than a strip or a line list is drawn as a triangle list.
GLenum mode_of(Topology t) {
    switch (t) {
        case Topology::triangle_strip: return GL_TRIANGLE_STRIP;
        case Topology::line_list: return GL_LINES;
        default: return GL_TRIANGLES;
    }
}

// For messages only. The shader cache keys on the raw name pointer, which may be null.
const char* bundle_name(const ShaderBundle& b) { return b.name ? b.name : "?"; }

}  // namespace

// --- programs ----------------------------------------------------------------------------

uint32_t DeviceGLES::compile_shader(const ShaderBundle& bundle, const char* entry_name,
                                    uint32_t stage, std::string* error, int32_t version) {
    const GlslEntry* entry = find_entry(bundle, entry_name);
    // The caller may raise the version above what the entry asks for but never lower it, so a text
    // is not compiled under an older language than it was written for.
    if (entry) version = std::max(version, entry->version);
    // The version is part of the key because one entry may be needed at two versions: a vertex
    // shader paired with a 300 pixel shader and later with a 310 one is compiled twice and cached
    // twice. The bundle counts by the address of its name, not by the characters.
    ShaderKey key{bundle.name, entry_name ? entry_name : "", version};
    if (auto it = shaders_.find(key); it != shaders_.end()) return it->second;
    if (!entry || !entry->text) {
        std::string text = std::string("no GLSL for ") + bundle_name(bundle) + " " + key.entry;
        log::print(log::error, "Shader %s", text.c_str());
        assign_error(error, text.c_str());
        return 0;
    }
    // A 3.0 context accepts nothing above GLSL ES 300, so this stops with a clear message before
    // the driver is asked.
    if (version > 300 && major_ == 3 && minor_ == 0) {
        assign_error(error, "needs OpenGL ES 3.1");
        return 0;
    }
    std::string source = entry->text;
    // The text carries the version line it was written with; it is rewritten only when the partner
    // stage has pushed the version up.
    if (version != entry->version && source.size() > 8) {
        source = gles::with_version_line(source, version);
    }
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[4096] = {};
        glGetShaderInfoLog(shader, sizeof info, nullptr, info);
        log::print(log::error, "Shader %s %s: %s", bundle_name(bundle), key.entry.c_str(), info);
        assign_error(error, info);
        glDeleteShader(shader);
        return 0;
    }
    // Only successes are stored. A shader that failed was deleted above and is compiled again at
    // the next request. The map owns the stored shader, and later programs link the same object.
    shaders_[key] = shader;
    return shader;
}

std::shared_ptr<Program> DeviceGLES::create_program(const ShaderBundle& bundle,
                                                    const char* vertex_entry,
                                                    const char* pixel_entry,
                                                    std::span<const VertexAttrib> attributes,
                                                    std::string* error) {
    const GlslEntry* vs_entry = find_entry(bundle, vertex_entry);
    const GlslEntry* ps_entry = find_entry(bundle, pixel_entry);
    // GLSL ES links only stages of the same version, so both are compiled at the higher of the
    // two. A 300 vertex entry with a 310 pixel entry gives 310 for both; a missing entry counts as
    // 300 here and makes compile_shader fail.
    int32_t version = std::max(vs_entry ? vs_entry->version : 300, ps_entry ? ps_entry->version : 300);
    GLuint vs = compile_shader(bundle, vertex_entry, GL_VERTEX_SHADER, error, version);
    if (!vs) return nullptr;
    GLuint ps = compile_shader(bundle, pixel_entry, GL_FRAGMENT_SHADER, error, version);
    if (!ps) return nullptr;

    GLuint name = glCreateProgram();
    glAttachShader(name, vs);
    glAttachShader(name, ps);
    glLinkProgram(name);
    GLint ok = GL_FALSE;
    glGetProgramiv(name, GL_LINK_STATUS, &ok);
    if (!ok) {
        char info[4096] = {};
        glGetProgramInfoLog(name, sizeof info, nullptr, info);
        log::print(log::error, "Program %s %s/%s: %s", bundle_name(bundle),
                   vertex_entry ? vertex_entry : "", pixel_entry ? pixel_entry : "", info);
        assign_error(error, info);
        glDeleteProgram(name);
        return nullptr;
    }
    // The linked program no longer needs its shaders. Detaching leaves them to the cache alone, so
    // deleting them there frees them at once instead of waiting for each program to go.
    glDetachShader(name, vs);
    glDetachShader(name, ps);

    auto program = std::make_shared<ProgramGL>();
    program->name = name;
    program->device = link_;
    for (const VertexAttrib& a : attributes) {
        std::string base = std::string("in_var_") + semantic_name(a.semantic);
        // The input is looked up with its index first, as in in_var_TEXCOORD0. For index 0 the
        // name without a number is tried next, so in_var_POSITION is found as well.
        GLint location = glGetAttribLocation(name, (base + std::to_string(a.semantic_index)).c_str());
        if (location < 0 && a.semantic_index == 0) location = glGetAttribLocation(name, base.c_str());
        // Location -1 means the linked program does not use the input. Such an attribute is left
        // out, so a vertex layout may offer more than a shader reads.
        if (location >= 0) program->attributes.push_back({location, a.format, a.offset});
    }

    gles::BindingMap map = gles::parse_binding_map(bundle.gl_bindings);
    for (const auto& [block, reg] : map.blocks) {
        GLuint index = glGetUniformBlockIndex(name, block.c_str());
        // The register becomes the uniform buffer binding point, which is the same number as the
        // slot in set_constants. Blocks the linker removed have no index and are skipped.
        if (index != GL_INVALID_INDEX) glUniformBlockBinding(name, index, GLuint(reg));
    }

    // glUniform1i writes to the program in use, so this one has to be made current. The applied
    // program is then forgotten, so the next draw calls glUseProgram again instead of trusting a
    // stale cache.
    glUseProgram(name);
    applied_program_ = nullptr;
    GLint uniforms = 0;
    glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &uniforms);
    for (GLint i = 0; i < uniforms; ++i) {
        char uniform[256] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(name, GLuint(i), sizeof uniform, &length, &size, &type, uniform);
        std::string_view u(uniform, size_t(std::max(length, 0)));
        if (u == "dev_Flip") {
            program->flip_location = glGetUniformLocation(name, uniform);
            continue;
        }
        int32_t texture_reg = 0, sampler_reg = -1;
        switch (gles::match_combined_sampler(u, map, texture_reg, sampler_reg)) {
            case gles::Combined::not_combined: break;
            case gles::Combined::matched:
                // Units are handed out in the order the samplers are found, so the number written
                // here is the index the entry gets on the next line. If the first match has
                // texture register 3 and sampler register 1, unit 0 becomes {3, 1}, and
                // apply_state binds textures_[3] with sampler_slots_[1] there. The push must come
                // after the uniform is set.
                glUniform1i(glGetUniformLocation(name, uniform), GLint(program->units.size()));
                program->units.push_back({texture_reg, sampler_reg});
                break;
            case gles::Combined::unmatched:
                log::print(log::warn, "Program %s: sampler %s matches no register",
                           bundle_name(bundle), uniform);
                break;
        }
    }
    // The last unit is kept for uploads, so the draws bind units 0 to 30 only.
    if (program->units.size() > kUploadUnit) program->units.resize(kUploadUnit);
    return program;
}

// --- state objects -----------------------------------------------------------------------

BlendState* DeviceGLES::create_blend_state(const BlendDesc& desc) {
    // Equal descriptions must give the same object, because apply_state compares state pointers
    // and not their contents. The device owns the object through a unique_ptr, so the address
    // handed out stays valid while the vector grows.
    for (auto& b : blends_) {
        if (b->desc == desc) return b.get();
    }
    blends_.push_back(std::make_unique<BlendGL>(desc));
    return blends_.back().get();
}

RasterState* DeviceGLES::create_raster_state(const RasterDesc& desc) {
    for (auto& r : rasters_) {
        if (r->desc == desc) return r.get();
    }
    rasters_.push_back(std::make_unique<RasterGL>(desc));
    return rasters_.back().get();
}

DepthState* DeviceGLES::create_depth_state(const DepthDesc& desc) {
    for (auto& d : depths_) {
        if (d->desc == desc) return d.get();
    }
    depths_.push_back(std::make_unique<DepthGL>(desc));
    return depths_.back().get();
}

Sampler* DeviceGLES::create_sampler(const SamplerDesc& desc) {
    for (auto& s : samplers_) {
        if (s->desc == desc) return s.get();
    }
    // Each description gets two GL samplers that differ only in filtering. apply_state picks the
    // nearest one for textures that cannot be filtered linearly; such a texture is incomplete
    // under a linear filter and would not give its contents.
    auto sampler = std::make_unique<SamplerGL>(desc);
    GLuint names[2] = {0, 0};
    glGenSamplers(2, names);
    sampler->primary = names[0];
    sampler->nearest = names[1];
    const bool compare = desc.compare != 0;
    // Address mode 2 asks for a border and falls back to the edge where the context has no border
    // clamp. Mode 0 repeats, and the other values clamp to the edge.
    GLint wrap = desc.address == 0                     ? GL_REPEAT
                 : desc.address == 2 && border_clamp_ ? GL_CLAMP_TO_BORDER
                                                       : GL_CLAMP_TO_EDGE;
    const float white[4] = {1, 1, 1, 1};
    for (GLuint s : names) {
        const bool primary = s == names[0];
        GLint min_filter = GL_NEAREST_MIPMAP_NEAREST, mag_filter = GL_NEAREST;
        if (primary && desc.filter != 0) {
            // Comparison samplers filter within the base level only and do not blend between mip
            // levels.
            min_filter = compare ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
            mag_filter = GL_LINEAR;
        }
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, min_filter);
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, mag_filter);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, wrap);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, wrap);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_R, wrap);
        // With the LEQUAL comparison set below, a white border makes lookups outside a depth map
        // pass: a reference of 0.8 is not above 1.
        if (wrap == GL_CLAMP_TO_BORDER) glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, white);
        if (compare) {
            glSamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glSamplerParameteri(s, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        if (primary && desc.filter == 2 && anisotropic_) {
            // Keeps the request between 1 and 16, so 0 becomes 1 and 32 becomes 16. The nearest
            // twin never gets anisotropy.
            float anisotropy = float(std::clamp<int>(desc.max_anisotropy, 1, 16));
            glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
        }
    }
    samplers_.push_back(std::move(sampler));
    return samplers_.back().get();
}

// --- recording ---------------------------------------------------------------------------

void DeviceGLES::set_program(Program* p) { program_ = static_cast<ProgramGL*>(p); }
// The setters only record a pointer; GL sees the state at the next draw. The casts are unchecked,
// so the objects must come from this back end.
void DeviceGLES::set_blend_state(BlendState* s) { blend_ = static_cast<BlendGL*>(s); }
void DeviceGLES::set_raster_state(RasterState* s) { raster_ = static_cast<RasterGL*>(s); }
void DeviceGLES::set_depth_state(DepthState* s) { depth_ = static_cast<DepthGL*>(s); }

void DeviceGLES::set_constants(uint32_t slot, Buffer* buffer) {
    // A slot that admit refuses is not written, which keeps the index inside the array. What was
    // recorded in the other slots stays as it was.
    if (dropped_bindings.admit(SlotKind::constants, slot, kind())) constants_[slot] = buffer;
}
void DeviceGLES::set_texture(uint32_t slot, Texture* texture) {
    if (dropped_bindings.admit(SlotKind::texture, slot, kind())) textures_[slot] = texture;
}
void DeviceGLES::set_sampler(uint32_t slot, Sampler* sampler) {
    if (!dropped_bindings.admit(SlotKind::sampler, slot, kind())) return;
    sampler_slots_[slot] = static_cast<SamplerGL*>(sampler);
}
void DeviceGLES::set_vertex_buffer(Buffer* buffer, uint32_t stride) {
    // Only the pointer is kept, not a share of ownership. The stride is recorded with it because
    // the same buffer under another stride needs its attribute pointers set again.
    vertex_buffer_ = static_cast<BufferGL*>(buffer);
    stride_ = int32_t(stride);
}
void DeviceGLES::set_index_buffer(Buffer* buffer) { index_buffer_ = static_cast<BufferGL*>(buffer); }

// --- targets -----------------------------------------------------------------------------

void DeviceGLES::set_targets(std::span<const TargetRef> colours, TargetRef depth) {
    // All targets are cleared first, so a shorter list leaves none of the old ones behind.
    // apply_state reads these entries to find textures that are being drawn into.
    for (auto& c : colour_targets) c = {};
    const int32_t count = int32_t(std::min<size_t>(colours.size(), 4));
    colour_mask_ = 0;
    for (int32_t i = 0; i < count; ++i) {
        colour_targets[i] = colours[size_t(i)];
        // A gap in the list is allowed: with targets 0 and 2 set and 1 null, the mask is 5 while
        // the count stays 3.
        if (colours[size_t(i)].texture) colour_mask_ |= 1u << i;
    }
    colour_target_count = count;
    colour_count_ = count;
    depth_target = depth;

    // The back buffer is recognised by its address in slot 0 and means framebuffer 0. No
    // framebuffer object is made for it, and the other targets passed with it are not attached.
    if (count > 0 && colour_targets[0].texture == &back_buffer_) {
        bind_framebuffer(0);
        offscreen_ = false;
        // GL counts window rows from the bottom while the engine's viewport counts from the top.
        // In a window 720 high, a viewport at y 0 with height 100 starts at GL row 620.
        glViewport(GLint(viewport.x), GLint(float(height) - viewport.y - viewport.height),
                   GLsizei(viewport.width), GLsizei(viewport.height));
        ++applied_counts.viewports;
        return;
    }
    if (count == 0 && !depth.texture) {
        offscreen_ = true;
        return;
    }
    GLuint fb = framebuffer_for(colour_targets, count, depth);
    bind_framebuffer(fb);
    offscreen_ = true;
    // Offscreen the viewport's y is used unchanged, because dev_Flip already turns the picture so
    // that row 0 of the texture is its top.
    glViewport(GLint(viewport.x), GLint(viewport.y), GLsizei(viewport.width),
               GLsizei(viewport.height));
    ++applied_counts.viewports;
    // The draw buffer list belongs to each framebuffer object, so what was set on the previous one
    // says nothing about this one. No real mask exceeds 15, so 255 always forces glDrawBuffers at
    // the next draw.
    applied_draw_mask_ = 255;
}

void DeviceGLES::set_viewport(const Viewport& v) {
    viewport = v;
    // Depends on offscreen_, so the viewport is also kept for set_targets, which places it again
    // when the kind of target changes.
    float y = offscreen_ ? v.y : float(height) - v.y - v.height;
    glViewport(GLint(v.x), GLint(y), GLsizei(v.width), GLsizei(v.height));
    ++applied_counts.viewports;
}

// --- applying state ----------------------------------------------------------------------

void DeviceGLES::apply_state() {
    bool program_changed = false;
    if (program_ != applied_program_) {
        glUseProgram(program_ ? program_->name : 0);
        ++applied_counts.programs;
        applied_program_ = program_;
        // Attribute locations belong to a program, so a new program needs its vertex layout set up
        // again even if the buffer is the same.
        applied_vb_ = nullptr;
        applied_layout_program_ = nullptr;
        program_changed = true;
    }

    if (program_ && program_->flip_location >= 0) {
        // Offscreen the values are -1, 0, 1; for a back buffer 720 high they are 1, 720, -1.
        const float flip[3] = {offscreen_ ? -1.0f : 1.0f, offscreen_ ? 0.0f : float(height),
                               offscreen_ ? 1.0f : -1.0f};
        // The uniform is stored in the GL program, so the last value is kept for each program. The
        // comparison catches a switch of target or a resize between two draws with the same
        // program.
        if (program_changed || std::memcmp(flip, program_->last_flip, sizeof flip) != 0) {
            glUniform4f(program_->flip_location, flip[0], flip[1], flip[2], 0);
            ++applied_counts.uniforms;
            std::memcpy(program_->last_flip, flip, sizeof flip);
        }
    }

    // valid_ is false when the GL state is not known. Equal pointers then prove nothing, and
    // blend, raster and depth are all sent again.
    if (blend_ != applied_blend_ || !valid_) {
        ++applied_counts.blends;
        const BlendDesc d = blend_ ? blend_->desc : BlendDesc{};
        if (blend_ && d.enable) {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(blend_factor(d.src_colour), blend_factor(d.dst_colour),
                                blend_factor(d.src_alpha), blend_factor(d.dst_alpha));
            // Operation 1 gives destination minus source; every other value adds.
            glBlendEquationSeparate(d.colour_op == 1 ? GL_FUNC_REVERSE_SUBTRACT : GL_FUNC_ADD,
                                    d.alpha_op == 1 ? GL_FUNC_REVERSE_SUBTRACT : GL_FUNC_ADD);
        } else {
            glDisable(GL_BLEND);
        }
        // The channels stay open at all times; the write mask of the blend state works on whole
        // targets and goes through glDrawBuffers below.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        const bool a2c = blend_ && d.alpha_to_coverage;
        if (a2c != applied_a2c_ || !valid_) {
            if (a2c) {
                glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
            } else {
                glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
            }
            applied_a2c_ = a2c;
        }
        applied_blend_ = blend_;
    }

    // Framebuffer 0 has no colour attachments to choose from, so the list is set only for
    // framebuffer objects.
    if (bound_fb_ != 0 && bound_fb_ != kUnset) {
        // Bit i stands for colour target i. With write mask 15 and targets 0 and 2 bound
        // (colour_mask_ 5), the result is 5 and the list is attachment 0, none, attachment 2. ES
        // requires entry i to be attachment i or none, so the gap has to be kept.
        uint32_t mask = (blend_ ? blend_->desc.write_mask : 15u) & colour_mask_;
        if (mask != applied_draw_mask_) {
            GLenum buffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
            // A depth-only pass has count 0 and still sends one entry, GL_NONE, which switches
            // colour output off.
            const int32_t n = std::max(colour_count_, 1);
            for (int32_t i = 0; i < n; ++i) {
                if (mask & (1u << i)) buffers[i] = GL_COLOR_ATTACHMENT0 + GLenum(i);
            }
            glDrawBuffers(n, buffers);
            ++applied_counts.draw_masks;
            applied_draw_mask_ = mask;
        }
    }

    bool depth_too = false;
    // The target kind is part of the test because the winding below depends on it: the same raster
    // state needs another front face after a switch between window and texture.
    if (raster_ != applied_raster_ || offscreen_ != applied_raster_offscreen_ || !valid_) {
        // valid_ is set only further down, but the depth block is told here that its cached state
        // cannot be trusted either.
        if (!valid_) depth_too = true;
        ++applied_counts.rasters;
        const RasterDesc d = raster_ ? raster_->desc : RasterDesc{};
        if (d.cull == 0) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(d.cull == 1 ? GL_BACK : GL_FRONT);
        }
        // The vertical flip reverses the winding of every triangle, so the front face has to
        // change with the target or culling would remove the wrong side.
        glFrontFace(offscreen_ ? GL_CCW : GL_CW);
        if (d.slope_bias != 0) {  // a NaN counts as a bias
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(d.slope_bias, 0);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        applied_raster_ = raster_;
        applied_raster_offscreen_ = offscreen_;
    }

    if (depth_ != applied_depth_ || depth_too) {
        ++applied_counts.depths;
        const DepthDesc d = depth_ ? depth_->desc : DepthDesc{};
        bool writes = d.write != 0;
        if (d.test) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
        } else if (d.write) {
            // GL writes no depth while the depth test is off. Writing without testing therefore
            // keeps the test on with a function that always passes.
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_ALWAYS);
        } else {
            glDisable(GL_DEPTH_TEST);
            writes = false;
        }
        glDepthMask(writes ? GL_TRUE : GL_FALSE);
        applied_depth_ = depth_;
    }

    valid_ = true;

    for (uint32_t slot = 0; slot < kConstantSlots; ++slot) {
        auto* buffer = static_cast<BufferGL*>(constants_[slot]);
        // A buffer with a CPU copy goes through the uniform ring. This runs for each draw and is
        // not guarded by the pointer, since the contents may have changed while the slot still
        // holds the same buffer.
        if (buffer && !buffer->cpu.empty()) {
            upload_constants(slot, *buffer);
            continue;
        }
        GLuint name = buffer ? buffer->name : 0;
        UniformSlot& applied = uniform_slots_[slot];
        // Size and offset 0 stand for the whole buffer. A slot that last held a range of the ring
        // differs in them and is bound again.
        if (applied.name != name || applied.size != 0 || applied.offset != 0) {
            glBindBufferBase(GL_UNIFORM_BUFFER, slot, name);
            ++applied_counts.uniforms;
            applied = {name, 0, 0};
        }
    }

    if (program_) {
        const size_t unit_count = std::min<size_t>(program_->units.size(), kUploadUnit);
        for (size_t i = 0; i < unit_count; ++i) {
            const ProgramGL::Unit& unit = program_->units[i];
            auto* texture = unit.texture_register >= 0 && unit.texture_register < int32_t(kTextureSlots)
                                ? static_cast<TextureGL*>(textures_[unit.texture_register])
                                : nullptr;
            if (texture) {
                // Sampling a texture while drawing into it is undefined in GL, so a texture that
                // is also a current colour or depth target is replaced by none for this draw. The
                // recorded slot is kept, and the texture comes back once the targets change.
                for (int32_t c = 0; c < colour_target_count; ++c) {
                    if (colour_targets[c].texture == texture) texture = nullptr;
                }
                if (depth_target.texture == texture) texture = nullptr;
            }
            GLuint name = 0;
            GLenum target = GL_TEXTURE_2D;
            if (texture) {
                name = texture->external ? 0 : texture->name;
                target = texture->desc.kind == TextureKind::cube      ? GL_TEXTURE_CUBE_MAP
                         : texture->desc.kind == TextureKind::array2d ? GL_TEXTURE_2D_ARRAY
                         : texture->desc.samples >= 2                 ? GL_TEXTURE_2D_MULTISAMPLE
                                                                      : GL_TEXTURE_2D;
            }
            GLuint sampler = 0;
            if (unit.sampler_register >= 0 && unit.sampler_register < int32_t(kSamplerSlots)) {
                if (SamplerGL* s = sampler_slots_[unit.sampler_register]) {
                    // Comparison samplers keep the primary even on textures marked as not
                    // filterable. With no texture the choice does not matter, and the primary
                    // saves a switch.
                    sampler = !texture || texture->linear || s->desc.compare ? s->primary : s->nearest;
                }
            }
            UnitState& applied = units_[i];
            if (applied.name != name || applied.target != target) {
                glActiveTexture(GL_TEXTURE0 + GLenum(i));
                // A unit has a separate binding for each target type. Without this, a cube map
                // would stay bound beside the new 2D texture, and the cache, which holds one name
                // per unit, would no longer know of it.
                if (applied.target != 0 && applied.target != target) glBindTexture(applied.target, 0);
                glBindTexture(target, name);
                ++applied_counts.textures;
                applied.name = name;
                applied.target = target;
            }
            if (applied.sampler != sampler) {
                glBindSampler(GLuint(i), sampler);
                ++applied_counts.samplers;
                applied.sampler = sampler;
            }
        }
    }

    if (vertex_buffer_ != applied_vb_ || stride_ != applied_stride_ ||
        program_ != applied_layout_program_) {
        ++applied_counts.layouts;
        uint32_t bits = 0;
        if (vertex_buffer_ && program_) {
            for (const auto& a : program_->attributes) {
                if (a.location >= 0 && a.location < 16) bits |= 1u << a.location;
            }
        }
        // Only the arrays that differ are touched: going from locations 0 and 2 (bits 5) to 0, 1
        // and 2 (bits 7) leaves 2, so just location 1 is enabled. Without a vertex buffer bits is
        // 0, and all arrays still on are turned off.
        const uint32_t changed = bits ^ applied_attrib_bits_;
        for (GLuint i = 0; i < 16; ++i) {
            if (!(changed & (1u << i))) continue;
            if (bits & (1u << i)) {
                glEnableVertexAttribArray(i);
            } else {
                glDisableVertexAttribArray(i);
            }
        }
        applied_attrib_bits_ = bits;
        if (vertex_buffer_ && program_) {
            // glVertexAttribPointer captures the buffer bound at the time of the call, so the
            // binding must come before the loop. The offset, passed as a pointer, is a byte offset
            // into that buffer.
            glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_->name);
            for (const auto& a : program_->attributes) {
                if (a.location < 0 || a.location >= 16) continue;
                const void* offset = reinterpret_cast<const void*>(uintptr_t(a.offset));
                const GLuint loc = GLuint(a.location);
                switch (a.format) {
                    case VertexFormat::float2:
                        glVertexAttribPointer(loc, 2, GL_FLOAT, GL_FALSE, stride_, offset);
                        break;
                    case VertexFormat::float3:
                        glVertexAttribPointer(loc, 3, GL_FLOAT, GL_FALSE, stride_, offset);
                        break;
                    case VertexFormat::float4:
                        glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, stride_, offset);
                        break;
                    case VertexFormat::unorm8x4:
                        // Normalised, so a byte of 255 reaches the shader as 1.0.
                        glVertexAttribPointer(loc, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride_, offset);
                        break;
                    case VertexFormat::uint8x4:
                        // The integer form keeps 255 as 255, and the shader input must be of an
                        // integer type; the other formats arrive as floats.
                        glVertexAttribIPointer(loc, 4, GL_UNSIGNED_BYTE, stride_, offset);
                        break;
                }
            }
        }
        applied_vb_ = vertex_buffer_;
        applied_stride_ = stride_;
        applied_layout_program_ = program_;
    }
}

// --- draws -------------------------------------------------------------------------------

void DeviceGLES::draw(Topology topology, uint32_t vertex_count, uint32_t first_vertex) {
    // The draw is skipped without a message when the bound framebuffer is not known, no program is
    // set or the device is lost. A missing vertex buffer is allowed, for shaders that make their
    // vertices from the vertex index.
    if (bound_fb_ == kUnset || !program_ || lost) return;
    apply_state();
    ++applied_counts.draws;
    glDrawArrays(mode_of(topology), GLint(first_vertex), GLsizei(vertex_count));
}

void DeviceGLES::draw_indexed(Topology topology, uint32_t index_count, uint32_t first_index) {
    if (bound_fb_ == kUnset || !program_ || !index_buffer_ || lost) return;
    apply_state();
    ++applied_counts.draws;
    // Compared by GL name and not by object pointer, and done here so that plain draws never bind
    // an index buffer.
    if (applied_index_buffer_ != index_buffer_->name) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_->name);
        ++applied_counts.index_buffers;
        applied_index_buffer_ = index_buffer_->name;
    }
    // Indices are 32 bits wide and the offset counts in bytes: first_index 6 starts at byte 24.
    glDrawElements(mode_of(topology), GLsizei(index_count), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(uintptr_t(first_index) * 4));
}

}  // namespace eng
