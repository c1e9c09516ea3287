#pragma once
// The OpenGL ES back end's decisions that need no GL context: display and configuration choice,
// vendor ids, the shader binding map, combined-sampler names, version lines and sample counts.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng::gles {

// ANGLE platform type for a back-end name: "vulkan", "d3d11", else desktop OpenGL (exact case).
uint32_t angle_platform_type(const char* name);

struct ConfigSizes {
    int32_t red = 0, green = 0, blue = 0, alpha = 0, depth = 0;
};
// The first 8-8-8 configuration without depth and alpha; else the last 8-8-8 one without depth;
// else the first. Index into the list; 0 for an empty list.
size_t choose_config(std::span<const ConfigSizes> configs);

// PCI vendor from the GL_VENDOR text, and from the renderer text when that said nothing useful.
uint32_t vendor_from_gl_vendor(std::string_view vendor);
uint32_t vendor_from_description(std::string_view description);

struct BindingMap {
    std::vector<std::pair<std::string, int32_t>> textures, samplers, blocks;
};
BindingMap parse_binding_map(const char* text);

enum class Combined { not_combined, matched, unmatched };
// A "SPIRV_Cross_Combined" + texture + sampler uniform: the texture register and the sampler
// register (-1 for "SPIRV_Cross_DummySampler"). The longest matching texture name wins.
Combined match_combined_sampler(std::string_view uniform, const BindingMap& map,
                                int32_t& texture_register, int32_t& sampler_register);

// Replaces the first "#version ..." line with "#version <version> es".
std::string with_version_line(std::string_view text, int32_t version);

// Halves the request until the card takes it; 1 below 2 or without multisample storage.
int32_t max_samples_for(int32_t requested, bool multisample_storage, int32_t max_samples);

// One bounded wait for a fence; the waits go on in such steps until it signals.
enum class FenceAnswer { signalled, timed_out, failed };
struct FenceWaitResult {
    bool signalled = false;
    int32_t timeouts = 0;
};
// Never gives up early: a segment is only rewritten once the card is done with it. After
// max_steps time-outs, or a failed wait, the result says the fence never signalled.
FenceWaitResult wait_fence_in_steps(const std::function<FenceAnswer()>& wait_once,
                                    int32_t max_steps);

}  // namespace eng::gles
