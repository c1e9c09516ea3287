#pragma once
// The OpenGL ES 3 back end over EGL. Draw state is recorded by the slots and applied right before
// each draw, skipping every GL call whose effect is already in place. Row 0 is the top of every
// texture, target and read-back, as on the other back ends: the GLSL texts flip through dev_Flip.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Engine/Render/device.h"

namespace eng {

class DeviceGLES;
class UiDrawSplit;

// How a resource reaches the device that made it. The device clears it at shutdown, so a
// resource released later touches neither the device nor a context that is gone.
using DeviceLink = std::shared_ptr<DeviceGLES*>;

class TextureGL : public Texture {
public:
    uint32_t name = 0;
    uint8_t external = 0;  // the name is not ours: never deleted (back buffer, depth placeholder)
    uint8_t linear = 1;    // may be sampled with linear filtering
    DeviceLink device;
    uint32_t serial = 0;

    ~TextureGL() override { release(); }
    uint64_t ui_texture_id() const override { return name; }
    // Drops the framebuffers made for this texture, then its GL name.
    void release();
};

class BufferGL : public Buffer {
public:
    uint32_t name = 0;          // 0 for buffers streamed through the uniform ring
    std::vector<uint8_t> cpu;   // ring-streamed constant buffers only
    uint64_t version = 1;
    uint64_t uploaded_version = 0;
    uint64_t uploaded_frame = 0;
    uint64_t uploaded_offset = 0;
    uint64_t uploaded_epoch = 0;  // ring segment lifetime the upload belongs to
    DeviceLink device;

    ~BufferGL() override;
};

class ProgramGL : public Program {
public:
    struct Attribute {
        int32_t location = 0;
        VertexFormat format = VertexFormat::float3;
        uint32_t offset = 0;
    };
    struct Unit {
        int32_t texture_register = 0;
        int32_t sampler_register = -1;  // -1: no sampler object
    };
    uint32_t name = 0;
    std::vector<Attribute> attributes;
    std::vector<Unit> units;  // entry i is texture unit i
    int32_t flip_location = -1;
    float last_flip[3] = {0, 0, 0};
    DeviceLink device;

    ~ProgramGL() override;
};

class BlendGL : public BlendState {
public:
    explicit BlendGL(const BlendDesc& d) : desc(d) {}
    BlendDesc desc;
};
class RasterGL : public RasterState {
public:
    explicit RasterGL(const RasterDesc& d) : desc(d) {}
    RasterDesc desc;
};
class DepthGL : public DepthState {
public:
    explicit DepthGL(const DepthDesc& d) : desc(d) {}
    DepthDesc desc;
};
class SamplerGL : public Sampler {
public:
    explicit SamplerGL(const SamplerDesc& d) : desc(d) {}
    SamplerDesc desc;
    uint32_t primary = 0;
    uint32_t nearest = 0;  // point filtering, same addressing: for textures that cannot filter
};

class DeviceGLES : public Device {
public:
    static constexpr uint64_t kRingBytes = 24u << 20;
    static constexpr uint64_t kSegmentBytes = 8u << 20;
    // A ring segment is entered only after the card is done with it; this many 1 s waits
    // without an answer mean the card has stopped (the device is then lost).
    static constexpr int32_t kFenceWaitSteps = 10;

    DeviceGLES();
    ~DeviceGLES() override;

    DeviceKind kind() const override { return DeviceKind::gles; }
    bool init(void* window, int32_t width, int32_t height, const DeviceOptions& options) override;
    void shutdown() override;
    bool resize(int32_t width, int32_t height) override;
    bool attach_window(void* window) override;
    void detach_window() override;
    void begin_frame(const float rgba[4]) override;
    void present() override;
    bool read_back(Image& out) override;
    Texture* back_buffer() override { return &back_buffer_; }
    Texture* depth_buffer() override { return &depth_placeholder_; }

    std::shared_ptr<Texture> create_texture(const TextureDesc& desc,
                                            std::span<const SubresourceData> initial) override;
    void update_texture(Texture& texture, const void* pixels, uint32_t row_pitch) override;
    std::shared_ptr<Buffer> create_buffer(BufferKind kind, const void* data, uint64_t size,
                                          bool dynamic) override;
    void update_buffer(Buffer& buffer, const void* data, uint64_t size) override;
    std::shared_ptr<Program> create_program(const ShaderBundle& bundle, const char* vertex_entry,
                                            const char* pixel_entry,
                                            std::span<const VertexAttrib> attributes,
                                            std::string* error) override;
    int32_t max_samples(TextureFormat format, int32_t requested) override;

    BlendState* create_blend_state(const BlendDesc& desc) override;
    RasterState* create_raster_state(const RasterDesc& desc) override;
    DepthState* create_depth_state(const DepthDesc& desc) override;
    Sampler* create_sampler(const SamplerDesc& desc) override;

    void set_targets(std::span<const TargetRef> colours, TargetRef depth) override;
    void set_viewport(const Viewport& viewport) override;
    void clear_colour(TargetRef target, const float rgba[4]) override;
    void clear_depth(TargetRef target, float depth) override;
    void set_program(Program* program) override;
    void set_blend_state(BlendState* state) override;
    void set_raster_state(RasterState* state) override;
    void set_depth_state(DepthState* state) override;
    void set_constants(uint32_t slot, Buffer* buffer) override;
    void set_texture(uint32_t slot, Texture* texture) override;
    void set_sampler(uint32_t slot, Sampler* sampler) override;
    void set_vertex_buffer(Buffer* buffer, uint32_t stride) override;
    void set_index_buffer(Buffer* buffer) override;
    void draw(Topology topology, uint32_t vertex_count, uint32_t first_vertex) override;
    void draw_indexed(Topology topology, uint32_t index_count, uint32_t first_index) override;
    void resolve(Texture& destination, Texture& source) override;

    bool ui_init() override;
    void ui_shutdown() override;
    void ui_new_frame() override;
    void ui_render() override;

    std::unique_ptr<TimerFrame> create_timer(int32_t) override { return nullptr; }
    bool video_memory(uint64_t&, uint64_t&) override { return false; }

    // What tests and the log look at.
    bool has_extension(const char* name) const;
    bool dxt() const { return dxt_; }
    bool has_ring() const { return ring_mapped_ != nullptr; }
    int32_t ring_segment() const { return ring_segment_; }
    uint64_t ring_head() const { return ring_head_; }
    uint64_t frame_counter() const { return frame_; }
    size_t framebuffer_count() const { return framebuffers_.size(); }
    bool headless() const { return headless_; }
    const std::string& backend() const { return backend_; }
    int32_t context_major() const { return major_; }
    int32_t context_minor() const { return minor_; }

    // What reached the driver since the counts were last zeroed: the state the draws changed
    // (each kind once per change, however many GL calls it takes) and the draws themselves.
    struct AppliedCounts {
        uint64_t draws = 0;
        uint64_t programs = 0, blends = 0, rasters = 0, depths = 0, draw_masks = 0;
        uint64_t uniforms = 0;  // uniform buffer bindings, and dev_Flip
        uint64_t textures = 0, samplers = 0, layouts = 0, index_buffers = 0;
        uint64_t framebuffers = 0, viewports = 0;
        uint64_t changes() const {
            return programs + blends + rasters + depths + draw_masks + uniforms + textures + samplers +
                   layouts + index_buffers + framebuffers + viewports;
        }
    };
    AppliedCounts applied_counts;

private:
    friend class TextureGL;
    friend class BufferGL;
    friend class ProgramGL;

    struct FramebufferKey {
        std::array<std::pair<uint32_t, int32_t>, 5> parts{};  // colour 0-3, then depth
        bool operator<(const FramebufferKey& o) const { return parts < o.parts; }
    };
    struct ShaderKey {
        const void* bundle = nullptr;  // address of the bundle's name
        std::string entry;
        int32_t version = 300;
        bool operator<(const ShaderKey& o) const {
            if (bundle != o.bundle) return bundle < o.bundle;
            if (version != o.version) return version < o.version;
            return entry < o.entry;
        }
    };
    struct UnitState {
        uint32_t name = 0;
        uint32_t target = 0;
        uint32_t sampler = 0;
    };
    struct UniformSlot {
        uint32_t name = 0;
        uint64_t offset = 0;
        uint64_t size = 0;  // 0: the whole buffer
    };
    static constexpr int64_t kUnset = -1;

    bool create_surface(void* window);
    bool create_pbuffer(int32_t width, int32_t height);
    void destroy_surface();
    uint32_t framebuffer_for(const TargetRef* colours, int32_t count, TargetRef depth);
    void attach(uint32_t point, TargetRef target);
    void advance_ring();
    bool upload_constants(uint32_t slot, BufferGL& buffer);
    void forget_applied();
    void bind_for_upload(uint32_t target, uint32_t name);
    void bind_framebuffer(uint32_t name);
    void apply_state();
    uint32_t compile_shader(const ShaderBundle& bundle, const char* entry, uint32_t stage,
                            std::string* error, int32_t version);
    void drop_framebuffers_of(uint32_t serial);
    void forget_buffer(BufferGL* buffer);
    void forget_program(ProgramGL* program);

    DeviceLink link_;

    // EGL
    void* display_ = nullptr;
    void* config_ = nullptr;
    void* context_ = nullptr;
    void* surface_ = nullptr;
    bool headless_ = false;
    std::string backend_;
    int32_t egl_major_ = 0, egl_minor_ = 0;
    int32_t major_ = 3, minor_ = 0;
    std::string extensions_;

    // Capabilities
    bool dxt_ = false;
    bool force_no_dxt_ = false;
    bool float_filter_ = false;
    bool border_clamp_ = false;
    bool anisotropic_ = false;
    int32_t max_samples_ = 1;
    void* tex_storage_ms_ = nullptr;  // glTexStorage2DMultisample (ES 3.1+)
    void* buffer_storage_ = nullptr;  // glBufferStorageEXT
    int32_t applied_interval_ = -1;

    // Uniform ring
    uint32_t ring_ = 0;
    uint8_t* ring_mapped_ = nullptr;
    uint64_t ring_align_ = 256;
    uint64_t ring_head_ = 0;
    int32_t ring_segment_ = 0;
    void* ring_fences_[3] = {nullptr, nullptr, nullptr};
    uint64_t frame_ = 1;
    // Counts segment changes: an upload is reused only while its segment has not been left, so
    // a frame that goes round the whole ring never reads a rewritten segment.
    uint64_t ring_epoch_ = 1;
    bool ring_wait_logged_ = false;

    bool ui_started_ = false;
    // The UI's lists cut at their vertex offsets (device_gles_ui_split.h); made with the UI.
    std::shared_ptr<UiDrawSplit> ui_split_;

    TextureGL back_buffer_;
    TextureGL depth_placeholder_;
    uint32_t vertex_array_ = 0;
    uint32_t texture_serial_ = 1;
    uint32_t scratch_fb_ = 0;
    std::map<FramebufferKey, uint32_t> framebuffers_;

    // State caches: equal descriptions give the same object until shutdown.
    std::vector<std::unique_ptr<BlendGL>> blends_;
    std::vector<std::unique_ptr<RasterGL>> rasters_;
    std::vector<std::unique_ptr<DepthGL>> depths_;
    std::vector<std::unique_ptr<SamplerGL>> samplers_;
    std::map<ShaderKey, uint32_t> shaders_;

    // Recorded state
    ProgramGL* program_ = nullptr;
    BlendGL* blend_ = nullptr;
    RasterGL* raster_ = nullptr;
    DepthGL* depth_ = nullptr;
    Texture* textures_[kTextureSlots] = {};
    SamplerGL* sampler_slots_[kSamplerSlots] = {};
    Buffer* constants_[kConstantSlots] = {};
    BufferGL* vertex_buffer_ = nullptr;
    int32_t stride_ = 0;
    BufferGL* index_buffer_ = nullptr;

    // Target status
    int64_t bound_fb_ = 0;  // kUnset when not known
    bool offscreen_ = false;
    uint32_t colour_mask_ = 0;
    int32_t colour_count_ = 0;

    // Applied-state cache
    ProgramGL* applied_program_ = nullptr;
    BlendGL* applied_blend_ = nullptr;
    uint32_t applied_draw_mask_ = 255;  // 255: unset
    bool applied_a2c_ = false;
    RasterGL* applied_raster_ = nullptr;
    bool applied_raster_offscreen_ = false;
    DepthGL* applied_depth_ = nullptr;
    static constexpr uint32_t kUnits = 32;  // the fewest combined units OpenGL ES 3 offers
    static constexpr uint32_t kUploadUnit = kUnits - 1;
    UnitState units_[kUnits];
    UniformSlot uniform_slots_[kConstantSlots];
    BufferGL* applied_vb_ = nullptr;
    int32_t applied_stride_ = 0;
    ProgramGL* applied_layout_program_ = nullptr;
    uint32_t applied_attrib_bits_ = 0;
    uint32_t applied_index_buffer_ = 0;
    bool valid_ = false;
};

std::unique_ptr<Device> make_device_gles();

}  // namespace eng
