/*
 * Implements the device interface with inert answers: creation calls return null, queries report
 * failure or a minimum, and drawing calls ignore their arguments. What does change is inherited
 * state: init stores the vsync flag, resize the size and set_viewport the viewport. The kind given
 * at construction also names the renderer in init's log line.
 */
#pragma once
// A device for a back end this build cannot run (Direct3D on Linux): init logs why and fails, so
// the renderer list moves on; every other slot does nothing.
#include "Engine/Render/device.h"

namespace eng {

class DeviceMissing : public Device {
public:
    explicit DeviceMissing(DeviceKind kind) : kind_(kind) {}

    DeviceKind kind() const override { return kind_; }
    bool init(void* window, int32_t width, int32_t height, const DeviceOptions& options) override;
    void shutdown() override {}
    bool resize(int32_t w, int32_t h) override;
    void begin_frame(const float*) override {}
    void present() override {}
    // False means the image was left untouched.
    bool read_back(Image&) override { return false; }
    // Both buffers are null here even after a resize that returned true, so a caller cannot take
    // that as a sign that targets exist.
    Texture* back_buffer() override { return nullptr; }
    Texture* depth_buffer() override { return nullptr; }
    std::shared_ptr<Texture> create_texture(const TextureDesc&,
                                            std::span<const SubresourceData>) override {
        return nullptr;
    }
    void update_texture(Texture&, const void*, uint32_t) override {}
    std::shared_ptr<Buffer> create_buffer(BufferKind, const void*, uint64_t, bool) override {
        return nullptr;
    }
    void update_buffer(Buffer&, const void*, uint64_t) override {}
    std::shared_ptr<Program> create_program(const ShaderBundle&, const char*, const char*,
                                            std::span<const VertexAttrib>,
                                            std::string* error) override;
    // One sample means no multisampling, the same floor that max_samples_for gives for OpenGL ES.
    int32_t max_samples(TextureFormat, int32_t) override { return 1; }
    BlendState* create_blend_state(const BlendDesc&) override { return nullptr; }
    RasterState* create_raster_state(const RasterDesc&) override { return nullptr; }
    DepthState* create_depth_state(const DepthDesc&) override { return nullptr; }
    Sampler* create_sampler(const SamplerDesc&) override { return nullptr; }
    void set_targets(std::span<const TargetRef>, TargetRef) override {}
    // Kept so that code reading the viewport back sees the last one set, though nothing is drawn
    // with it.
    void set_viewport(const Viewport& v) override { viewport = v; }
    void clear_colour(TargetRef, const float*) override {}
    void clear_depth(TargetRef, float) override {}
    void set_program(Program*) override {}
    void set_blend_state(BlendState*) override {}
    void set_raster_state(RasterState*) override {}
    void set_depth_state(DepthState*) override {}
    void set_constants(uint32_t, Buffer*) override {}
    void set_texture(uint32_t, Texture*) override {}
    void set_sampler(uint32_t, Sampler*) override {}
    void set_vertex_buffer(Buffer*, uint32_t) override {}
    void set_index_buffer(Buffer*) override {}
    void draw(Topology, uint32_t, uint32_t) override {}
    void draw_indexed(Topology, uint32_t, uint32_t) override {}
    void resolve(Texture&, Texture&) override {}
    bool ui_init() override { return false; }
    void ui_shutdown() override {}
    void ui_new_frame() override {}
    void ui_render() override {}
    std::unique_ptr<TimerFrame> create_timer(int32_t) override { return nullptr; }
    // The two output numbers are not written, so they mean nothing unless the result is checked
    // first.
    bool video_memory(uint64_t&, uint64_t&) override { return false; }

private:
    // Fixed for the device's life, so kind() still reports which back end was asked for after init
    // has failed.
    DeviceKind kind_;
};

}  // namespace eng
