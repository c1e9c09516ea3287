/*
 * Declares the Direct3D 12 implementation of the engine's device interface, with its textures,
 * buffers, fixed states and GPU timer. Textures and buffers share ownership of one core, so its
 * device, fence and descriptor heaps stay alive until the last of them is gone. Program and state
 * setters only store a pointer; a separate group of fields records what the command list already
 * has bound. Command recording, upload space and fence values are kept per frame slot, and a
 * slot's memory can be used again only once the GPU has passed that slot's fence value.
 */
#pragma once
// The Direct3D 12 back end: one shared core (device, fence, descriptor heaps, the fenced release
// list) held by the device and every texture and buffer, two frames in flight, per-frame upload
// rings, one root signature, pipelines made on first use and found again by key.
#include <d3d12.h>
#include <d3d12sdklayers.h>
#include <dxgi1_6.h>
#include <wrl/client.h>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Engine/Render/d3d_rules.h"
#include "Engine/Render/device.h"

namespace Tessel {
// Left incomplete here. The unique_ptr to it in Device12 needs the full type wherever it is
// destroyed, which is why the constructor and destructor of Device12 must stay out of line.
struct BlurResources;
}

namespace eng {

template <class T>
using Com12 = Microsoft::WRL::ComPtr<T>;

// A CPU descriptor heap and its indices.
struct DescriptorHeap12 {
    Com12<ID3D12DescriptorHeap> heap;
    uint64_t start = 0;
    uint32_t increment = 0;
    d3d::IndexPool indices;

    // Sets up the index pool only. The heap, start and increment are still empty afterwards and
    // must be filled in before at() gives a usable handle.
    explicit DescriptorHeap12(uint32_t capacity)
        : indices(capacity, "D3D12: descriptor heap full (%u)") {}
    // The index is widened to 64 bits before the multiply, so the product cannot wrap at 32. With
    // start 4096 and increment 32, index 3 gives 4096 + 96 = 4192. The index is not tested, so
    // d3d::no_index must be ruled out by the caller.
    D3D12_CPU_DESCRIPTOR_HANDLE at(uint32_t i) const { return {SIZE_T(start + uint64_t(i) * increment)}; }
};

class Core {
public:
    // Declared first and therefore released last: members are destroyed in reverse order, so the
    // heaps and the release list go before the fence and the device.
    Com12<ID3D12Device> device;
    Com12<ID3D12Fence> fence;
    d3d::ReleaseList<Com12<IUnknown>> releases;
    DescriptorHeap12 srv{65536}, rtv{4096}, dsv{1024};
    Com12<ID3D12DescriptorHeap> gpu_srv, gpu_samplers;
    uint32_t srv_increment = 0, sampler_increment = 0;

    // Comes to 244096 descriptors.
    static constexpr uint32_t gpu_srv_count = 4096 + 2 * 120000;
    // 2048 is the most that Direct3D 12 allows in a shader-visible sampler heap.
    static constexpr uint32_t gpu_sampler_count = 2048;

    // A UI slot of the shader-visible heap (the UI library's font and pictures); d3d::no_index,
    // with the error line, when every slot is taken. Given back through releases.defer.
    uint32_t alloc_ui_descriptor() { return releases.alloc_ui_slot(); }

    // The CPU and GPU versions name the same descriptor in two address spaces: the CPU handle is
    // for writing it, the GPU handle for binding a table that starts there. Descriptors in a
    // shader-visible heap should not be used as the source of a copy.
    D3D12_CPU_DESCRIPTOR_HANDLE gpu_srv_cpu(uint32_t i) const;
    D3D12_GPU_DESCRIPTOR_HANDLE gpu_srv_gpu(uint32_t i) const;
    D3D12_CPU_DESCRIPTOR_HANDLE sampler_cpu(uint32_t i) const;
    D3D12_GPU_DESCRIPTOR_HANDLE sampler_gpu(uint32_t i) const;
};

class Texture12 : public Texture {
public:
    std::shared_ptr<Core> core;
    Com12<ID3D12Resource> resource;
    // The state as of the last recorded barrier, not what the GPU has reached. It has to change
    // together with the barriers, or the next one will name a wrong before-state.
    D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON;
    DXGI_FORMAT target_format = DXGI_FORMAT_UNKNOWN;
    uint32_t srv = d3d::no_index;
    std::vector<uint32_t> rtvs, dsvs;
    bool borrowed_views = false;  // the swap chain's buffers: their views belong to the device
    // Mutable so that the const ui_texture_id() can set it. It is signed and starts at -1, unlike
    // the other indices here, which start at d3d::no_index.
    mutable int32_t ui_slot = -1;
    uint32_t id = 0;

    ~Texture12() override;
    uint64_t ui_texture_id() const override;
};

class Buffer12 : public Buffer {
public:
    std::shared_ptr<Core> core;
    Com12<ID3D12Resource> resource;
    D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON;
    bool dynamic = false;
    std::vector<uint8_t> cpu;
    uint64_t gpu_address = 0;
    // Compared in meaning with the device's upload_epoch_, which starts at 1, so the 0 of a new
    // buffer cannot pass for an upload made in the current epoch.
    uint64_t upload_stamp = 0;
    ~Buffer12() override;
};

class Program12 : public Program {
public:
    std::vector<uint8_t> vertex_shader, pixel_shader;
    // Each element holds a bare pointer to its semantic name, so those strings must live as long
    // as the layout does.
    std::vector<D3D12_INPUT_ELEMENT_DESC> input_layout;
    uint32_t id = 0;
};

class Blend12 : public BlendState {
public:
    D3D12_BLEND_DESC desc{};
    uint32_t id = 0;
};
class Raster12 : public RasterState {
public:
    // Zeroed, which is not the Direct3D default: fill mode and cull mode have no enumerator with
    // value 0, so they must be set before a pipeline is made from this.
    D3D12_RASTERIZER_DESC desc{};
    uint32_t id = 0;
};
class Depth12 : public DepthState {
public:
    D3D12_DEPTH_STENCIL_DESC desc{};
    uint32_t id = 0;
};
class Sampler12 : public Sampler {
public:
    D3D12_SAMPLER_DESC desc{};
    uint32_t id = 0;
};

// One piece of upload memory seen three ways: cpu for writing, gpu for binding by address, and
// resource with offset for copy commands. The resource pointer holds no reference, so something
// else must keep the buffer alive until the GPU is done with it.
struct UploadSpan {
    uint8_t* cpu = nullptr;
    uint64_t gpu = 0;
    ID3D12Resource* resource = nullptr;
    uint64_t offset = 0;
};

class Device12;

class Timer12 : public TimerFrame {
public:
    // Not owned; the device must still exist whenever the timer uses it.
    Device12* device = nullptr;
    Com12<ID3D12QueryHeap> heap;
    Com12<ID3D12Resource> readback;
    int32_t marks = 0, used = 0, resolved = 0;
    uint64_t resolve_fence = 0;
    ~Timer12() override;
    // Restarts the mark count only. The resolved count and its fence value are left alone, so this
    // does not discard what an earlier frame resolved.
    void begin() override { used = 0; }
    void mark(int32_t i) override;
    void end() override;
    bool read(double* ms, int32_t count, bool* valid) override;
};

class Device12 : public Device {
public:
    Device12();
    ~Device12() override;

    DeviceKind kind() const override { return DeviceKind::d3d12; }
    bool init(void* window, int32_t width, int32_t height, const DeviceOptions& options) override;
    void shutdown() override;
    bool resize(int32_t width, int32_t height) override;
    void begin_frame(const float rgba[4]) override;
    void present() override;
    bool read_back(Image& out) override;
    // Returns the address of a member, so the pointer stays the same whichever swap chain buffer
    // is current, and the caller must not delete it.
    Texture* back_buffer() override { return &back_; }
    // Null while there is no depth texture, and good only as long as depth_ holds the same one.
    Texture* depth_buffer() override { return depth_.get(); }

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
    // Records nothing on the command list. The cast is unchecked, so the object must come from
    // this back end; null is stored as it is. The three setters below work the same way.
    void set_program(Program* program) override { program_ = static_cast<Program12*>(program); }
    void set_blend_state(BlendState* s) override { blend_ = static_cast<Blend12*>(s); }
    void set_raster_state(RasterState* s) override { raster_ = static_cast<Raster12*>(s); }
    void set_depth_state(DepthState* s) override { depth_state_ = static_cast<Depth12*>(s); }
    void set_constants(uint32_t slot, Buffer* buffer) override;
    void set_texture(uint32_t slot, Texture* texture) override;
    void set_sampler(uint32_t slot, Sampler* sampler) override;
    void set_vertex_buffer(Buffer* buffer, uint32_t stride) override;
    void set_index_buffer(Buffer* buffer) override;
    void draw(Topology topology, uint32_t vertex_count, uint32_t first_vertex) override;
    void draw_indexed(Topology topology, uint32_t index_count, uint32_t first_index) override;
    void resolve(Texture& destination, Texture& source) override;
    void prepare_for_sampling(Texture& texture) override;

    bool ui_init() override;
    void ui_shutdown() override;
    void ui_new_frame() override;
    void ui_render() override;
    // The UI back end's blur record: null from ui_init until asked for here (made with its
    // objects; false, with a log line, when they cannot be made or the UI is not started);
    // ui_shutdown clears the blur hook and releases it through the fenced list.
    bool ui_make_blur();
    const Tessel::BlurResources* ui_blur() const { return blur_.get(); }

    std::unique_ptr<TimerFrame> create_timer(int32_t marks) override;
    bool video_memory(uint64_t& usage, uint64_t& budget) override;

    // For checks and timers.
    size_t pipeline_count() const { return pipelines_.size(); }
    ID3D12GraphicsCommandList* command_list() const { return list_.Get(); }
    const std::shared_ptr<Core>& core() const { return core_; }
    // Ticks per second, for turning timestamp differences into time: at 10,000,000, a difference
    // of 25,000 ticks is 2.5 ms.
    uint64_t timestamp_frequency() const { return timestamp_frequency_; }
    // Texture-table descriptors the last finished command list used.
    uint32_t texture_table_descriptors() const { return last_table_descriptors_; }

private:
    struct Ring {
        Com12<ID3D12Resource> buffer;
        uint8_t* cpu = nullptr;
        uint64_t gpu = 0;
        uint64_t used = 0;
    };

    bool create_back_buffers();
    // DXGI will not resize a swap chain while references to its buffers remain, so they have to be
    // let go before a resize and made again after it.
    void release_back_buffers();
    void point_at_current_buffer();
    void flush();
    void begin_commands();
    bool wait_for(uint64_t value);
    void check(HRESULT hr, const char* call);
    void drain_messages();
    void transition(Com12<ID3D12Resource>& resource, D3D12_RESOURCE_STATES& recorded, D3D12_RESOURCE_STATES want);
    void submit_barriers();
    // The alignment depends on the use: Direct3D 12 wants 256 bytes for constant buffer addresses
    // and 512 for texture data placed in a buffer.
    UploadSpan alloc_upload(uint64_t size, uint64_t alignment);
    uint64_t buffer_address(Buffer12* buffer);
    void transition_targets();
    // Takes the topology because a Direct3D 12 pipeline has the primitive type built in, so the
    // same program and states can need more than one pipeline.
    bool bind_pipeline(Topology topology);
    // A reset command list has nothing bound. If the applied fields outlived the reset, a bind
    // that is needed again would look redundant.
    void forget_applied();
    // Hands out 1 first, then 2, so the 0 that id fields start with is not given to an object
    // unless the counter wraps.
    uint32_t next_id() { return next_id_++; }
    Com12<ID3D12Resource> committed_buffer(D3D12_HEAP_TYPE heap, uint64_t width, D3D12_RESOURCE_STATES state);

    std::shared_ptr<Core> core_;
    Com12<IDXGIFactory4> factory_;
    Com12<IDXGIAdapter1> adapter_;
    Com12<ID3D12CommandQueue> queue_;
    // One per frame slot, since an allocator may be reset only after the GPU has finished the
    // commands recorded from it.
    Com12<ID3D12CommandAllocator> allocators_[2];
    Com12<ID3D12GraphicsCommandList> list_;
    // Zero needs no wait, because a fence's completed value is unsigned and so is at least that
    // from the start.
    uint64_t frame_fences_[2] = {0, 0};
    uint32_t slot_ = 0;
    uint64_t frame_counter_ = 1;
    // Advanced by every begin_commands, so dynamic buffers land in the ring again after any
    // reset of it, a flush inside a frame as well as a new frame.
    uint64_t upload_epoch_ = 1;
    HANDLE event_ = nullptr;
    Com12<IDXGISwapChain3> swap_chain_;
    // Three buffers against two frame slots: the swap chain's buffer index and slot_ are different
    // numbers and must not be exchanged.
    Com12<ID3D12Resource> buffers_[3];
    uint32_t buffer_rtvs_[3] = {d3d::no_index, d3d::no_index, d3d::no_index};
    Texture12 back_;
    std::shared_ptr<Texture12> depth_;
    Com12<ID3D12RootSignature> root_;
    Com12<ID3D12InfoQueue> info_queue_;
    bool tearing_ = false;
    bool list_open_ = false;
    bool ui_started_ = false;
    uint32_t ui_font_slot_ = d3d::no_index;
    std::unique_ptr<Tessel::BlurResources> blur_;
    uint64_t timestamp_frequency_ = 0;
    uint64_t staging_bytes_ = 0;
    Ring rings_[2];
    // Command lists hold no references to the resources they use, so these are kept per slot until
    // its GPU work is complete.
    std::vector<Com12<ID3D12Resource>> keep_alive_[2];
    bool dedicated_failure_logged_ = false;
    uint32_t null_view_ = d3d::no_index;
    Com12<ID3D12Resource> zero_cb_;
    // Entries point to resources without holding a reference, and must be submitted before the
    // command that relies on the new state.
    std::vector<D3D12_RESOURCE_BARRIER> pending_;
    uint32_t next_id_ = 1;
    d3d::MessageCounts message_counts_;
    uint32_t pipeline_failures_ = 0;

    // Owns the states behind the raw pointers given to callers. Since each object sits behind a
    // unique_ptr, growth of the vector does not move it.
    std::vector<std::pair<BlendDesc, std::unique_ptr<Blend12>>> blend_cache_;
    std::vector<std::pair<RasterDesc, std::unique_ptr<Raster12>>> raster_cache_;
    std::vector<std::pair<DepthDesc, std::unique_ptr<Depth12>>> depth_cache_;
    std::vector<std::pair<SamplerDesc, std::unique_ptr<Sampler12>>> sampler_cache_;
    std::unordered_map<d3d::PipelineKey, Com12<ID3D12PipelineState>, d3d::PipelineKeyHash> pipelines_;
    d3d::TextureTables texture_tables_;
    uint32_t last_table_descriptors_ = 0;
    d3d::SamplerTables sampler_tables_;

    // Recorded draw state.
    Program12* program_ = nullptr;
    Blend12* blend_ = nullptr;
    Raster12* raster_ = nullptr;
    Depth12* depth_state_ = nullptr;
    // Not owned, like the other recorded pointers: whatever is set must stay alive for as long as
    // draws may still use it.
    Buffer12* constants_[kConstantSlots] = {};
    Texture12* textures_[kTextureSlots] = {};
    Sampler12* samplers_[kSamplerSlots] = {};
    Buffer12* vertex_buffer_ = nullptr;
    uint32_t stride_ = 0;
    Buffer12* index_buffer_ = nullptr;

    // What the command list has now.
    bool root_set_ = false, targets_bound_ = false, viewport_applied_ = false;
    // Holds no reference; the pipeline stays valid through its entry in pipelines_.
    ID3D12PipelineState* current_pipeline_ = nullptr;
    // GPU addresses rather than buffer pointers, because a dynamic buffer can get a new address
    // while its object stays the same.
    uint64_t applied_cb_[4] = {};
    // Tell a key that is really bound from a default one, which might happen to equal the key
    // wanted next.
    bool texture_key_applied_ = false, sampler_key_applied_ = false;
    d3d::TextureTableKey applied_texture_key_;
    d3d::SamplerTableKey applied_sampler_key_;
    D3D12_VERTEX_BUFFER_VIEW applied_vb_{};
    D3D12_INDEX_BUFFER_VIEW applied_ib_{};
    uint32_t applied_topology_ = 0;
};

}  // namespace eng
