/*
 * Implements the engine's device interface on Direct3D 11, pairing each abstract resource or state
 * class with a subclass that holds the matching COM objects. A caller runs init first, creates
 * resources through Device11, binds them with the set_ calls and then draws, with begin_frame and
 * present bracketing a frame. Textures, buffers and programs go out as shared pointers, while
 * state objects and the default targets go out as raw pointers that the caller must not delete.
 * The device also keeps raw pointers to bound objects, so these confer no ownership.
 */
#pragma once
// The Direct3D 11 back end. Shaders are compiled at run time from the bundle's HLSL (on a thread
// with a large stack: the compiler recurses deeply on big shaders) and cached per device.
#include <d3d11.h>
#include <dxgi1_6.h>
#include <wrl/client.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Engine/Render/d3d_rules.h"
#include "Engine/Render/device.h"

namespace eng {

template <class T>
using Com = Microsoft::WRL::ComPtr<T>;

class Texture11 : public Texture {
public:
    Com<ID3D11Texture2D> texture;
    Com<ID3D11ShaderResourceView> shader_view;
    std::vector<Com<ID3D11RenderTargetView>> target_views;
    std::vector<Com<ID3D11DepthStencilView>> depth_views;
    // The id is the view's address and takes no reference, so the texture must outlive any UI draw
    // that uses it. Without a view the id is 0.
    uint64_t ui_texture_id() const override { return uint64_t(uintptr_t(shader_view.Get())); }
};

class Buffer11 : public Buffer {
public:
    Com<ID3D11Buffer> buffer;
    // Direct3D 11 lets the CPU map a dynamic buffer for writing but rejects UpdateSubresource on
    // it, so an update has to know which kind it has.
    bool dynamic = false;
};

class Program11 : public Program {
public:
    Com<ID3D11VertexShader> vertex_shader;
    Com<ID3D11PixelShader> pixel_shader;
    // Direct3D validates a layout against the vertex shader's input signature, so it belongs with
    // this program's shader.
    Com<ID3D11InputLayout> input_layout;
};

class Blend11 : public BlendState {
public:
    Com<ID3D11BlendState> state;
};
class Raster11 : public RasterState {
public:
    Com<ID3D11RasterizerState> state;
};
class Depth11 : public DepthState {
public:
    Com<ID3D11DepthStencilState> state;
};
class Sampler11 : public Sampler {
public:
    Com<ID3D11SamplerState> state;
};

class Timer11 : public TimerFrame {
public:
    Com<ID3D11DeviceContext> context;
    // Timestamps are raw ticks. The disjoint query around them supplies the frequency and tells
    // whether the ticks can be compared: at 10,000,000 ticks per second, a difference of 25,000 is
    // 2.5 ms.
    Com<ID3D11Query> disjoint;
    std::vector<Com<ID3D11Query>> stamps;
    int32_t used = 0;
    void begin() override;
    void mark(int32_t i) override;
    void end() override;
    bool read(double* ms, int32_t count, bool* valid) override;
};

class Device11 : public Device {
public:
    Device11();
    ~Device11() override;

    DeviceKind kind() const override { return DeviceKind::d3d11; }
    bool init(void* window, int32_t width, int32_t height, const DeviceOptions& options) override;
    void shutdown() override;
    bool resize(int32_t width, int32_t height) override;
    void begin_frame(const float rgba[4]) override;
    void present() override;
    bool read_back(Image& out) override;
    // Returns the address of a member, so the pointer stays the same for the device's lifetime
    // even if the views inside are replaced.
    Texture* back_buffer() override { return &back_buffer_texture_; }
    Texture* depth_buffer() override { return &depth_texture_; }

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
    // Direct3D resolves a multisampled source into a single-sampled destination, and the two
    // formats must be compatible.
    void resolve(Texture& destination, Texture& source) override;

    bool ui_init() override;
    void ui_shutdown() override;
    void ui_new_frame() override;
    void ui_render() override;

    std::unique_ptr<TimerFrame> create_timer(int32_t marks) override;
    bool video_memory(uint64_t& usage, uint64_t& budget) override;

    // For checks: the Direct3D objects themselves.
    ID3D11Device* d3d_device() const { return device_.Get(); }
    // Returned without an added reference. State set directly on this context bypasses the bound_
    // fields, which then no longer describe what is bound.
    ID3D11DeviceContext* d3d_context() const { return context_.Get(); }
    size_t compiled_count() const { return compile_cache_.size(); }

private:
    // Direct3D requires D3D_DRIVER_TYPE_UNKNOWN when adapter is not null; other driver types go
    // with a null adapter.
    HRESULT try_create(IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, UINT flags);
    bool create_default_targets();
    // DXGI cannot resize swap chain buffers while references to them remain, so the back buffer's
    // texture and views must be let go first.
    void release_default_targets();
    bool compile(const ShaderBundle& bundle, const char* entry, const char* profile,
                 Com<ID3DBlob>& code, std::string* error);
    void drain_messages();
    void forget_bindings();

    // Declared first, so the destructor releases this reference after those held by the members
    // below.
    Com<ID3D11Device> device_;
    Com<ID3D11DeviceContext> context_;
    Com<IDXGISwapChain1> swap_chain_;
    Com<IDXGIAdapter> adapter_;
    // Available only when the device has the debug layer; otherwise the interface query fails and
    // this stays null.
    Com<ID3D11InfoQueue> info_queue_;
    HWND window_ = nullptr;
    Texture11 back_buffer_texture_;
    Texture11 depth_texture_;
    bool tearing_ = false;
    bool ui_started_ = false;
    // Each state sits behind a unique_ptr, so its address survives growth of the vector and
    // pointers already handed out stay valid.
    std::vector<std::pair<BlendDesc, std::unique_ptr<Blend11>>> blend_cache_;
    std::vector<std::pair<RasterDesc, std::unique_ptr<Raster11>>> raster_cache_;
    std::vector<std::pair<DepthDesc, std::unique_ptr<Depth11>>> depth_cache_;
    std::vector<std::pair<SamplerDesc, std::unique_ptr<Sampler11>>> sampler_cache_;
    // The first key part compares by address, not by text, so equal strings at two addresses make
    // two entries. The other two parts compare by content.
    std::map<std::tuple<const char*, std::string, std::string>, Com<ID3DBlob>> compile_cache_;
    Program11* bound_program_ = nullptr;
    Blend11* bound_blend_ = nullptr;
    Raster11* bound_raster_ = nullptr;
    Depth11* bound_depth_ = nullptr;
    // Starts with every slot null. Direct3D itself clears a shader resource slot when the same
    // texture is bound as a target, so this record can differ from the context after a target
    // change.
    Texture* bound_textures_[kTextureSlots] = {};
    d3d::MessageCounts message_counts_;
};

}  // namespace eng
