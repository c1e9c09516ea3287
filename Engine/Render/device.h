#pragma once
// The one drawing interface. Callers see only eng::Device, the resource classes and the small
// description records; each back end (Direct3D 11, Direct3D 12, OpenGL ES) implements all of it.
// Everything here belongs to the main thread.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "Engine/Core/image.h"
#include "Engine/Core/texture_format.h"
#include "Engine/Core/unattended.h"
#include "Engine/Render/shader_bundle.h"

namespace eng {

// The device counts: 0 automatic (a choice only), 1 Direct3D 11, 2 Direct3D 12, 3 OpenGL ES.
enum class DeviceKind : uint8_t { automatic = 0, d3d11 = 1, d3d12 = 2, gles = 3 };

enum class TextureKind : uint8_t { tex2d = 0, array2d = 1, cube = 2 };

struct TextureDesc {
    TextureKind kind = TextureKind::tex2d;
    TextureFormat format = TextureFormat::rgba8;
    int32_t width = 1, height = 1;  // mip 0; below 1 counts as 1
    int32_t layers = 1;             // a cube always has 6
    int32_t mips = 1;
    int32_t samples = 1;
    uint8_t render_target = 0;
    uint8_t dynamic = 0;
};

// One entry per mip of each layer, layer by layer: index = layer * mips + mip.
struct SubresourceData {
    const void* data = nullptr;
    uint32_t row_pitch = 0;  // bytes between rows; between rows of blocks for BC formats
};

enum class BufferKind : uint8_t { vertex = 0, index = 1, constant = 2 };  // indices are 32-bit

enum class VertexSemantic : uint8_t {
    position = 0,
    normal = 1,
    texcoord = 2,
    color = 3,
    blendindices = 4,
    blendweight = 5,
};

enum class VertexFormat : uint8_t {
    float2 = 0,
    float3 = 1,
    float4 = 2,
    unorm8x4 = 3,  // four bytes read as 0..1
    uint8x4 = 4,   // four bytes read as integers
};

struct VertexAttrib {
    VertexSemantic semantic = VertexSemantic::position;
    VertexFormat format = VertexFormat::float3;
    uint32_t offset = 0;
    uint8_t semantic_index = 0;
};

enum class Topology : uint8_t { triangle_list = 0, triangle_strip = 1, line_list = 2 };

class Texture;

struct TargetRef {
    Texture* texture = nullptr;
    int32_t layer = 0;
};

// Pixels, origin at the top-left of the target; the depth range is always 0..1.
struct Viewport {
    float x = 0, y = 0, width = 0, height = 0;
};

enum class BlendFactor : uint8_t {
    zero = 0,
    one = 1,
    src_colour = 2,
    src_alpha = 3,
    inv_src_alpha = 4,
    dst_colour = 5,
};

// The defaults of these records draw as the device does with no state object bound.
struct BlendDesc {
    uint8_t enable = 0;
    BlendFactor src_colour = BlendFactor::one;
    BlendFactor dst_colour = BlendFactor::zero;
    uint8_t colour_op = 0;  // 0 add, 1 reverse subtract (destination minus source)
    BlendFactor src_alpha = BlendFactor::one;
    BlendFactor dst_alpha = BlendFactor::zero;
    uint8_t alpha_op = 0;
    uint8_t write_mask = 15;  // bit i: colour target i writes
    uint8_t alpha_to_coverage = 0;

    bool operator==(const BlendDesc&) const = default;
};

struct RasterDesc {
    uint8_t cull = 1;  // 0 none, 1 back faces, 2 front faces (front = clockwise on screen)
    uint8_t wireframe = 0;
    float slope_bias = 0;
    float bias_clamp = 0;

    bool operator==(const RasterDesc&) const = default;  // floats as numbers: NaN never equal
};

struct DepthDesc {
    uint8_t test = 1;  // less or equal
    uint8_t write = 1;

    bool operator==(const DepthDesc&) const = default;
};

struct SamplerDesc {
    uint8_t filter = 1;   // 0 point, 1 linear, 2 anisotropic
    uint8_t address = 0;  // 0 wrap, 1 clamp, 2 white border
    uint8_t max_anisotropy = 0;
    uint8_t compare = 0;  // shadow comparison, less or equal

    bool operator==(const SamplerDesc&) const = default;
};

struct DeviceOptions {
    uint8_t vsync = 1;
    uint8_t debug = 0;
    uint8_t warp = 0;
    const char* angle_backend = nullptr;  // null: "opengl"
    // Test setting: decode BC textures on the CPU even where the card takes them compressed.
    uint8_t force_no_dxt = 0;
};

class Texture {
public:
    TextureDesc desc;
    uint64_t bytes = 0;

    virtual ~Texture() = default;
    // What the UI library takes as a texture id (an OpenGL texture name, a shader view...).
    virtual uint64_t ui_texture_id() const = 0;
};

class Buffer {
public:
    BufferKind kind = BufferKind::vertex;
    uint64_t size = 0;
    virtual ~Buffer() = default;
};

class Program {
public:
    virtual ~Program() = default;
};

class BlendState {
public:
    virtual ~BlendState() = default;
};
class RasterState {
public:
    virtual ~RasterState() = default;
};
class DepthState {
public:
    virtual ~DepthState() = default;
};
class Sampler {
public:
    virtual ~Sampler() = default;
};

class TimerFrame {
public:
    virtual ~TimerFrame() = default;
    virtual void begin() = 0;
    virtual void mark(int32_t i) = 0;
    virtual void end() = 0;
    virtual bool read(double* ms, int32_t count, bool* valid) = 0;
};

// The binding slots every back end takes (Direct3D 12's root signature holds four constant
// buffers and eight samplers; OpenGL ES and Direct3D 11 take more). Each back end drops a
// binding past these, logged once per kind, so a slot never works on one back end and silently
// does nothing on another.
enum class SlotKind : uint8_t { constants = 0, texture = 1, sampler = 2 };
inline constexpr uint32_t kConstantSlots = 4;
inline constexpr uint32_t kTextureSlots = 16;
inline constexpr uint32_t kSamplerSlots = 8;
uint32_t slot_limit(SlotKind kind);

// What a device dropped for a slot out of range: the count, and which kinds were logged.
struct DroppedBindings {
    uint64_t count = 0;
    uint8_t logged = 0;  // bit per SlotKind

    // True when slot is within the limit of kind; otherwise counts it, logs the first of its
    // kind with the back end's name, and gives false.
    bool admit(SlotKind kind, uint32_t slot, DeviceKind device);
};

// Window handles are the platform's window: an SDL_Window* here, a HWND on Windows. The OpenGL
// ES back end also takes a null handle, which draws into an off-screen surface (tests,
// screenshot runs without a display).
class Device {
public:
    int32_t width = 0, height = 0;
    uint8_t vsync = 1;
    uint8_t lost = 0;
    uint32_t vendor_id = 0;
    std::string gpu_name;
    uint64_t dedicated_memory = 0;
    TargetRef colour_targets[4];
    int32_t colour_target_count = 0;
    TargetRef depth_target;
    Viewport viewport;
    DroppedBindings dropped_bindings;

    Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    virtual ~Device() = default;

    virtual DeviceKind kind() const = 0;
    virtual bool init(void* window, int32_t width, int32_t height, const DeviceOptions& options) = 0;
    virtual void shutdown() = 0;
    virtual bool resize(int32_t width, int32_t height) = 0;
    virtual bool attach_window(void* window) { return window != nullptr; }
    virtual void detach_window() {}
    virtual void begin_frame(const float rgba[4]) = 0;
    virtual void present() = 0;
    // The back buffer, width x height RGBA8, rows top-down, alpha 255.
    virtual bool read_back(Image& out) = 0;
    virtual Texture* back_buffer() = 0;
    virtual Texture* depth_buffer() = 0;

    virtual std::shared_ptr<Texture> create_texture(const TextureDesc& desc,
                                                    std::span<const SubresourceData> initial) = 0;
    virtual void update_texture(Texture& texture, const void* pixels, uint32_t row_pitch) = 0;
    virtual std::shared_ptr<Buffer> create_buffer(BufferKind kind, const void* data, uint64_t size,
                                                  bool dynamic) = 0;
    virtual void update_buffer(Buffer& buffer, const void* data, uint64_t size) = 0;
    virtual std::shared_ptr<Program> create_program(const ShaderBundle& bundle,
                                                    const char* vertex_entry,
                                                    const char* pixel_entry,
                                                    std::span<const VertexAttrib> attributes,
                                                    std::string* error) = 0;
    virtual int32_t max_samples(TextureFormat format, int32_t requested) = 0;

    // Owned by the device until shutdown; equal descriptions give the same object.
    virtual BlendState* create_blend_state(const BlendDesc& desc) = 0;
    virtual RasterState* create_raster_state(const RasterDesc& desc) = 0;
    virtual DepthState* create_depth_state(const DepthDesc& desc) = 0;
    virtual Sampler* create_sampler(const SamplerDesc& desc) = 0;

    virtual void set_targets(std::span<const TargetRef> colours, TargetRef depth) = 0;
    virtual void set_viewport(const Viewport& viewport) = 0;
    virtual void clear_colour(TargetRef target, const float rgba[4]) = 0;
    virtual void clear_depth(TargetRef target, float depth) = 0;
    virtual void set_program(Program* program) = 0;
    virtual void set_blend_state(BlendState* state) = 0;
    virtual void set_raster_state(RasterState* state) = 0;
    virtual void set_depth_state(DepthState* state) = 0;
    virtual void set_constants(uint32_t slot, Buffer* buffer) = 0;
    virtual void set_texture(uint32_t slot, Texture* texture) = 0;
    virtual void set_sampler(uint32_t slot, Sampler* sampler) = 0;
    virtual void set_vertex_buffer(Buffer* buffer, uint32_t stride) = 0;
    virtual void set_index_buffer(Buffer* buffer) = 0;
    virtual void draw(Topology topology, uint32_t vertex_count, uint32_t first_vertex) = 0;
    virtual void draw_indexed(Topology topology, uint32_t index_count, uint32_t first_index) = 0;
    virtual void resolve(Texture& destination, Texture& source) = 0;
    virtual void prepare_for_sampling(Texture&) {}

    virtual bool ui_init() = 0;
    virtual void ui_shutdown() = 0;
    virtual void ui_new_frame() = 0;
    virtual void ui_render() = 0;

    virtual std::unique_ptr<TimerFrame> create_timer(int32_t marks) = 0;
    virtual bool video_memory(uint64_t& usage, uint64_t& budget) = 0;
};

// Makes the back end's object without opening anything; automatic picks Direct3D 12 when some
// adapter has it, else Direct3D 11 (with a warning).
std::unique_ptr<Device> create_device(DeviceKind kind);
bool d3d12_available();
// The kinds this platform can draw with, in the order the program tries them.
std::span<const DeviceKind> renderer_order();
// 1 "DirectX 11", 2 "DirectX 12", 3 "OpenGL", anything else "Automatic".
const char* renderer_name(DeviceKind kind);
uint32_t bytes_per_pixel(TextureFormat format);
// Memory estimate: BC1 at half a byte per pixel, BC2/BC3 at one, over every mip, layer, sample.
uint64_t texture_bytes(const TextureDesc& desc);

// A modal error box owned by the window (may be null). In an unattended run it only logs.
void fatal_box(const std::string& title, const std::string& text, void* owner);

// Back-end factories behind create_device.
std::unique_ptr<Device> make_device_d3d11();
std::unique_ptr<Device> make_device_d3d12();
std::unique_ptr<Device> make_device_gles();

}  // namespace eng
