/*
 * Setters store what is bound in one private struct and append a Call to the log; a draw then
 * copies that struct into a DrawRecord, so each draw keeps its own view of the bindings. Buffer
 * updates also append their bytes to a shared store that the calls index by offset. The log and
 * the draws hold plain pointers, so the objects they name must outlive any reading or replay.
 * Clearing the log leaves the bindings as they are, and a draw after it still sees what was bound
 * before.
 */
#pragma once
// Test support: a device that draws nothing and records every call with its arguments. Objects
// are dummies with numbers; states are cached per description as the real devices do; programs
// are made when the bundle holds both entries. Tests read the call log, the draws (each with the
// state bound at the time) and the contents of every buffer; benchmarks replay the log.
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/strings.h"
#include "Engine/Render/device_missing.h"

namespace eng::test {

// Data passed to create_texture does not reach pixels; it is kept in the device's textures list
// instead. Only update_texture fills this vector.
struct RecTexture : Texture {
    uint32_t id = 0;
    std::vector<uint8_t> pixels;  // what the last update_texture gave, rows packed
    uint64_t ui_texture_id() const override { return id; }
};

struct RecBuffer : Buffer {
    uint32_t id = 0;
    bool dynamic = false;
    // Its length is fixed at creation: an update overwrites the front part and leaves the rest.
    std::vector<uint8_t> data;  // the contents, as the last create or update left them
};

// Keeps the two entry names the program was asked for, which is how draws_of finds its draws.
struct RecProgram : Program {
    uint32_t id = 0;
    std::string vertex, pixel;
};

// One template serves all four state kinds. Desc needs an equality operator, because the device
// finds an existing state by comparing descriptions.
template <typename Base, typename Desc>
struct RecState : Base {
    uint32_t id = 0;
    Desc desc;
};
using RecBlend = RecState<BlendState, BlendDesc>;
using RecRaster = RecState<RasterState, RasterDesc>;
using RecDepth = RecState<DepthState, DepthDesc>;
using RecSampler = RecState<Sampler, SamplerDesc>;

// The create operations are logged for counting, but replay passes over them.
enum class Op : uint8_t {
    create_texture, create_buffer, update_buffer, create_program, set_targets, set_viewport,
    clear_colour, clear_depth, set_program, set_blend_state, set_raster_state, set_depth_state,
    set_constants, set_texture, set_sampler, set_vertex_buffer, set_index_buffer, draw, draw_indexed,
};

// The meaning of a, b and c depends on the operation. A draw stores count, first and topology;
// create_buffer stores kind, size and the dynamic flag; the slot setters store the slot in a. The
// code that logs a call and its case in replay must agree on this.
struct Call {
    Op op;
    uint32_t a = 0, b = 0, c = 0;  // slot, count, first, stride, size...
    const void* object = nullptr;  // the object the call names, if any
    float f[4] = {0, 0, 0, 0};
    // An offset and not a pointer, because the byte store moves in memory as it grows.
    uint32_t bytes_at = 0, bytes_size = 0;  // update_buffer: the data in the byte store
};

// One draw with what was bound for it.
struct DrawRecord {
    bool indexed = false;
    Topology topology = Topology::triangle_list;
    uint32_t count = 0, first = 0;
    const RecProgram* program = nullptr;
    const RecBlend* blend = nullptr;
    const RecDepth* depth = nullptr;
    const RecRaster* raster = nullptr;
    const Texture* textures[5] = {};
    const RecSampler* samplers[3] = {};
    // This points at the live buffer, so reading its data after the draw shows the latest update
    // and not the contents at the time of the draw.
    const RecBuffer* vertices = nullptr;
    uint32_t stride = 0;
    const RecBuffer* constants[3] = {};
    // A copy, because a renderer may refill one constant buffer between draws. 28 floats of 4
    // bytes make the 112; without a buffer at slot 1 they all stay zero.
    float slot1[28] = {};  // the first 112 bytes of the constants at slot 1 when drawn
};

class RecordingDevice : public DeviceMissing {
public:
    // Starts as if the back buffer had been set as the one colour target with a viewport of full
    // size, but logs nothing for it. The two built-in textures take the ids 1 and 2.
    RecordingDevice(int32_t w = 800, int32_t h = 600) : DeviceMissing(DeviceKind::gles) {
        width = w;
        height = h;
        back_.id = 1;
        back_.desc.width = w;
        back_.desc.height = h;
        back_.desc.render_target = 1;
        depth_.id = 2;
        depth_.desc.format = TextureFormat::d24s8;
        depth_.desc.width = w;
        depth_.desc.height = h;
        depth_.desc.render_target = 1;
        colour_targets[0] = {&back_, 0};
        colour_target_count = 1;
        viewport = {0, 0, float(w), float(h)};
    }

    // Settings a test changes: a refused texture or program comes back empty.
    std::function<bool(const TextureDesc&)> refuse_texture;
    // Asked only after both entries were found in the bundle, so a missing entry is reported as
    // such and never reaches this hook.
    std::function<bool(const char* vertex, const char* pixel)> refuse_program;
    // Buffer contents are still updated when this is off, and the textures list and its counters
    // do not depend on it.
    bool record = true;  // off: calls only change the bound state

    std::vector<Call> calls;
    std::vector<uint8_t> bytes;
    std::vector<DrawRecord> draws;
    // Each create_texture call raises exactly one of these two.
    int textures_made = 0, textures_refused = 0;
    // What each create_texture call was given, refused or not.
    struct TextureUpload {
        TextureDesc desc;
        // The descriptors are copied but their data pointers still lead to the caller's memory,
        // which may be gone later. Tests that want the pixels read rgba.
        std::vector<SubresourceData> levels;
        std::vector<uint8_t> rgba;  // level 0 of an RGBA8 texture, copied
    };
    std::vector<TextureUpload> textures;

    // Forgets the log and the draws; keeps the objects and their capacity.
    void clear_log() {
        // Calls and bytes must be emptied together, since the calls hold offsets into the byte
        // store.
        calls.clear();
        bytes.clear();
        draws.clear();
        textures.clear();
    }

    Texture* back_buffer() override { return &back_; }
    Texture* depth_buffer() override { return &depth_; }

    std::shared_ptr<Texture> create_texture(const TextureDesc& desc,
                                            std::span<const SubresourceData> initial) override {
        textures.push_back({desc, {initial.begin(), initial.end()}, {}});
        if (desc.format == TextureFormat::rgba8 && !initial.empty() && initial[0].data) {
            const auto* data = static_cast<const uint8_t*>(initial[0].data);
            // Copies whole rows with the caller's pitch, padding included. With a pitch of 256 and
            // a height of 2 this is 512 bytes, and row 1 starts at 256.
            textures.back().rgba.assign(data, data + size_t(initial[0].row_pitch) * size_t(desc.height));
        }
        // A refused texture takes no id and leaves no entry in the call log, only the record made
        // above and the counter.
        if (refuse_texture && refuse_texture(desc)) {
            ++textures_refused;
            return nullptr;
        }
        auto t = std::make_shared<RecTexture>();
        t->id = ++next_id_;
        t->desc = desc;
        ++textures_made;
        log({Op::create_texture, uint32_t(desc.width), uint32_t(desc.height), uint32_t(desc.format), t.get()});
        return t;
    }
    std::shared_ptr<Buffer> create_buffer(BufferKind kind, const void* data, uint64_t size,
                                          bool dynamic) override {
        auto b = std::make_shared<RecBuffer>();
        b->id = ++next_id_;
        b->kind = kind;
        b->size = size;
        b->dynamic = dynamic;
        // Without initial data the contents read as zeros. With it, the caller's block must hold
        // at least size bytes.
        b->data.assign(size_t(size), 0);
        if (data) std::memcpy(b->data.data(), data, size_t(size));
        log({Op::create_buffer, uint32_t(kind), uint32_t(size), dynamic ? 1u : 0u, b.get()});
        return b;
    }
    void update_texture(Texture& texture, const void* data, uint32_t row_pitch) override {
        auto& t = static_cast<RecTexture&>(texture);
        const size_t row = size_t(std::max(t.desc.width, 1)) * bytes_per_pixel(t.desc.format);
        // A pitch of 0 means packed rows. For a width of 2 at 4 bytes a pixel and a pitch of 256,
        // source rows at 0 and 256 are stored at 0 and 8.
        const size_t pitch = row_pitch ? row_pitch : row;
        t.pixels.resize(row * size_t(std::max(t.desc.height, 1)));
        for (size_t y = 0; y * row < t.pixels.size(); ++y) {
            std::memcpy(t.pixels.data() + y * row, static_cast<const uint8_t*>(data) + y * pitch, row);
        }
    }
    void update_buffer(Buffer& buffer, const void* data, uint64_t size) override {
        auto& b = static_cast<RecBuffer&>(buffer);
        // Data beyond the buffer's size is cut off: 100 bytes for a buffer of 64 copy 64. The call
        // then keeps 100 in a and 64 in bytes_size.
        const size_t n = size_t(std::min<uint64_t>(size, b.data.size()));
        std::memcpy(b.data.data(), data, n);
        if (!record) return;
        Call c{Op::update_buffer, uint32_t(size), 0, 0, &b};
        c.bytes_at = uint32_t(bytes.size());
        c.bytes_size = uint32_t(n);
        bytes.insert(bytes.end(), b.data.begin(), b.data.begin() + ptrdiff_t(n));
        calls.push_back(c);
    }
    std::shared_ptr<Program> create_program(const ShaderBundle& bundle, const char* vertex,
                                            const char* pixel, std::span<const VertexAttrib>,
                                            std::string* error) override {
        auto has = [&](const char* name) {
            for (uint64_t i = 0; i < bundle.glsl_count; ++i) {
                if (std::strcmp(bundle.glsl[i].name, name) == 0) return true;
            }
            return false;
        };
        // Looks for the vertex entry first, so when both are missing the error names that one. The
        // vertex attributes are not checked.
        for (const char* name : {vertex, pixel}) {
            if (!has(name)) {
                if (error) *error = format("no GLSL for %s %s", bundle.name, name);
                return nullptr;
            }
        }
        if (refuse_program && refuse_program(vertex, pixel)) {
            if (error) *error = format("%s/%s refused", vertex, pixel);
            return nullptr;
        }
        auto p = std::make_shared<RecProgram>();
        p->id = ++next_id_;
        p->vertex = vertex;
        p->pixel = pixel;
        log({Op::create_program, 0, 0, 0, p.get()});
        return p;
    }
    BlendState* create_blend_state(const BlendDesc& d) override { return state(blends_, d); }
    RasterState* create_raster_state(const RasterDesc& d) override { return state(rasters_, d); }
    DepthState* create_depth_state(const DepthDesc& d) override { return state(depths_, d); }
    Sampler* create_sampler(const SamplerDesc& d) override { return state(samplers_, d); }

    void set_targets(std::span<const TargetRef> colours, TargetRef depth) override {
        colour_target_count = int32_t(std::min<size_t>(colours.size(), 4));
        // Slots past the given count are reset, so a target from an earlier call cannot linger.
        for (int32_t i = 0; i < 4; ++i) colour_targets[i] = i < colour_target_count ? colours[size_t(i)] : TargetRef{};
        depth_target = depth;
        // A texture that becomes a target is taken out of the texture slots, because it cannot be
        // read and drawn to at once. A later draw records null there until the texture is set
        // again.
        for (auto& t : bound_.textures) {
            for (const TargetRef& c : colours) if (t == c.texture) t = nullptr;
            if (depth.texture && t == depth.texture) t = nullptr;
        }
        // Only the number of colour targets and the depth texture are logged, which limits what
        // replay can restore.
        log({Op::set_targets, uint32_t(colour_target_count), 0, 0, depth.texture});
    }
    void set_viewport(const Viewport& v) override {
        viewport = v;
        Call c{Op::set_viewport};
        c.f[0] = v.x, c.f[1] = v.y, c.f[2] = v.width, c.f[3] = v.height;
        log(c);
    }
    void clear_colour(TargetRef t, const float* rgba) override {
        Call c{Op::clear_colour, 0, 0, 0, t.texture};
        std::memcpy(c.f, rgba, sizeof c.f);
        log(c);
    }
    void clear_depth(TargetRef t, float depth) override {
        Call c{Op::clear_depth, 0, 0, 0, t.texture};
        c.f[0] = depth;
        log(c);
    }
    void set_program(Program* p) override {
        bound_.program = static_cast<RecProgram*>(p);
        log({Op::set_program, 0, 0, 0, p});
    }
    void set_blend_state(BlendState* s) override {
        bound_.blend = static_cast<RecBlend*>(s);
        log({Op::set_blend_state, 0, 0, 0, s});
    }
    void set_raster_state(RasterState* s) override {
        bound_.raster = static_cast<RecRaster*>(s);
        log({Op::set_raster_state, 0, 0, 0, s});
    }
    void set_depth_state(DepthState* s) override {
        bound_.depth = static_cast<RecDepth*>(s);
        log({Op::set_depth_state, 0, 0, 0, s});
    }
    void set_constants(uint32_t slot, Buffer* b) override {
        if (!dropped_bindings.admit(SlotKind::constants, slot, kind())) return;  // as every back end
        // The slot test protects the array: a slot that is admitted but lies past it would be
        // logged and not seen by draws. A slot that is not admitted leaves no trace in either.
        if (slot < 3) bound_.constants[slot] = static_cast<RecBuffer*>(b);
        log({Op::set_constants, slot, 0, 0, b});
    }
    void set_texture(uint32_t slot, Texture* t) override {
        if (!dropped_bindings.admit(SlotKind::texture, slot, kind())) return;  // as every back end
        if (slot < 5) bound_.textures[slot] = t;
        log({Op::set_texture, slot, 0, 0, t});
    }
    void set_sampler(uint32_t slot, Sampler* s) override {
        if (!dropped_bindings.admit(SlotKind::sampler, slot, kind())) return;  // as every back end
        if (slot < 3) bound_.samplers[slot] = static_cast<RecSampler*>(s);
        log({Op::set_sampler, slot, 0, 0, s});
    }
    void set_vertex_buffer(Buffer* b, uint32_t stride) override {
        bound_.vertices = static_cast<RecBuffer*>(b);
        bound_.stride = stride;
        log({Op::set_vertex_buffer, stride, 0, 0, b});
    }
    // Only the log knows the index buffer; draw records have no field for it.
    void set_index_buffer(Buffer* b) override { log({Op::set_index_buffer, 0, 0, 0, b}); }
    void draw(Topology t, uint32_t count, uint32_t first) override { add_draw(false, t, count, first); }
    void draw_indexed(Topology t, uint32_t count, uint32_t first) override { add_draw(true, t, count, first); }

    // The UI layer's slots: counted, with the font atlas built as a back end would.
    bool ui_ok = true;
    int ui_inits = 0, ui_shutdowns = 0, ui_renders = 0;
    bool ui_init() override {
        // Counted before the answer, so a start that a test makes fail through ui_ok is seen too.
        ++ui_inits;
        return ui_ok;
    }
    void ui_shutdown() override { ++ui_shutdowns; }
    void ui_new_frame() override {
        if (!ImGui::GetCurrentContext()) return;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Asking for the pixels makes Dear ImGui build the font atlas. The pixels themselves are
        // not used.
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void ui_render() override { ++ui_renders; }

    // Sends the recorded calls that change state or draw to another device, as they were made
    // (the objects are this device's: the target must be a recording device too, or ignore them).
    void replay(Device& to) const {
        // The target must not be this same device while it records, since the log would grow while
        // it is being walked.
        for (const Call& c : calls) {
            switch (c.op) {
            case Op::update_buffer:
                // The log keeps const pointers, so the const is cast away here. A recording target
                // writes into this device's own buffer objects.
                to.update_buffer(*const_cast<Buffer*>(static_cast<const Buffer*>(c.object)),
                                 bytes.data() + c.bytes_at, c.bytes_size);
                break;
            case Op::set_viewport: to.set_viewport({c.f[0], c.f[1], c.f[2], c.f[3]}); break;
            case Op::clear_colour: to.clear_colour({tex(c)}, c.f); break;
            case Op::clear_depth: to.clear_depth({tex(c)}, c.f[0]); break;
            case Op::set_program: to.set_program(obj<Program>(c)); break;
            case Op::set_blend_state: to.set_blend_state(obj<BlendState>(c)); break;
            case Op::set_raster_state: to.set_raster_state(obj<RasterState>(c)); break;
            case Op::set_depth_state: to.set_depth_state(obj<DepthState>(c)); break;
            case Op::set_constants: to.set_constants(c.a, obj<Buffer>(c)); break;
            case Op::set_texture: to.set_texture(c.a, tex(c)); break;
            case Op::set_sampler: to.set_sampler(c.a, obj<Sampler>(c)); break;
            case Op::set_vertex_buffer: to.set_vertex_buffer(obj<Buffer>(c), c.a); break;
            case Op::set_index_buffer: to.set_index_buffer(obj<Buffer>(c)); break;
            case Op::draw: to.draw(Topology(c.c), c.a, c.b); break;
            case Op::draw_indexed: to.draw_indexed(Topology(c.c), c.a, c.b); break;
            case Op::set_targets: {
                TargetRef colours[4];
                // The log has no colour textures, so null targets stand in and only their count is
                // right. The count is at most 4, because set_targets limits it before logging.
                for (uint32_t i = 0; i < c.a && i < 4; ++i) colours[i] = {nullptr, 0};
                to.set_targets(std::span<const TargetRef>(colours, c.a), {tex(c)});
                break;
            }
            default: break;
            }
        }
    }

    // The draws that used a program made from this pixel entry.
    std::vector<const DrawRecord*> draws_of(const std::string& pixel) const {
        // The pointers lead into draws and become invalid with the next recorded draw or
        // clear_log.
        std::vector<const DrawRecord*> out;
        for (const DrawRecord& d : draws) {
            if (d.program && d.program->pixel == pixel) out.push_back(&d);
        }
        return out;
    }
    size_t count(Op op) const {
        return size_t(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.op == op; }));
    }

private:
    // Has the same array sizes as DrawRecord, which add_draw relies on when it copies the arrays
    // whole.
    struct Bound {
        RecProgram* program = nullptr;
        RecBlend* blend = nullptr;
        RecDepth* depth = nullptr;
        RecRaster* raster = nullptr;
        Texture* textures[5] = {};
        RecSampler* samplers[3] = {};
        RecBuffer* vertices = nullptr;
        uint32_t stride = 0;
        RecBuffer* constants[3] = {};
    };

    template <typename T>
    static T* obj(const Call& c) { return const_cast<T*>(static_cast<const T*>(c.object)); }
    static Texture* tex(const Call& c) { return obj<Texture>(c); }

    void log(const Call& c) {
        if (record) calls.push_back(c);
    }
    // A linear search by description, so equal descriptions give the same pointer and tests can
    // compare states by address. The list holds unique_ptr, so a state stays in place when the
    // list grows, and none is removed before the device goes.
    template <typename S, typename D>
    S* state(std::vector<std::unique_ptr<S>>& list, const D& desc) {
        for (auto& s : list) {
            if (s->desc == desc) return s.get();
        }
        list.push_back(std::make_unique<S>());
        list.back()->id = ++next_id_;
        list.back()->desc = desc;
        return list.back().get();
    }
    void add_draw(bool indexed, Topology t, uint32_t count, uint32_t first) {
        log({indexed ? Op::draw_indexed : Op::draw, count, first, uint32_t(t)});
        if (!record) return;
        DrawRecord d;
        d.indexed = indexed;
        d.topology = t;
        d.count = count;
        d.first = first;
        d.program = bound_.program;
        d.blend = bound_.blend;
        d.depth = bound_.depth;
        d.raster = bound_.raster;
        std::copy(std::begin(bound_.textures), std::end(bound_.textures), d.textures);
        std::copy(std::begin(bound_.samplers), std::end(bound_.samplers), d.samplers);
        d.vertices = bound_.vertices;
        d.stride = bound_.stride;
        std::copy(std::begin(bound_.constants), std::end(bound_.constants), d.constants);
        // Copies the shorter of 112 bytes and the buffer: a 32-byte buffer fills the first 8
        // floats and the other 20 stay zero.
        if (const RecBuffer* o = bound_.constants[1]) {
            std::memcpy(d.slot1, o->data.data(), std::min(sizeof d.slot1, o->data.size()));
        }
        draws.push_back(d);
    }

    RecTexture back_, depth_;
    Bound bound_;
    // Raised before use, so the first object created gets 11, clear of the built-in textures' ids.
    uint32_t next_id_ = 10;
    std::vector<std::unique_ptr<RecBlend>> blends_;
    std::vector<std::unique_ptr<RecRaster>> rasters_;
    std::vector<std::unique_ptr<RecDepth>> depths_;
    std::vector<std::unique_ptr<RecSampler>> samplers_;
};

}  // namespace eng::test
