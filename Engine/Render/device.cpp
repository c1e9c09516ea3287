/*
 * Chooses and creates the rendering back end, and holds the rules that do not depend on which one
 * runs: display names, slot limits and texture memory estimates. Bindings pass through
 * DroppedBindings::admit, which checks them against slot_limit and uses renderer_name in its
 * warning.
 */
#include "Engine/Render/device.h"

#include <algorithm>

#include "Engine/Core/bc.h"
#include "Engine/Core/log.h"

namespace eng {
namespace {
// Indexed by the number of the SlotKind, so the order must follow that enumeration.
constexpr const char* kSlotNames[] = {"constant buffer", "texture", "sampler"};
}  // namespace

std::unique_ptr<Device> create_device(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::d3d11: return make_device_d3d11();
        case DeviceKind::d3d12: return make_device_d3d12();
        case DeviceKind::gles: return make_device_gles();
        default: break;
    }
    // Reached only when no particular back end was asked for. An explicit request for Direct3D 12
    // returns above without this check or the fallback.
    if (d3d12_available()) return make_device_d3d12();
    log::print(log::warn,
               "Direct3D 12 is not available on this card or driver: drawing with Direct3D 11");
    return make_device_d3d11();
}

const char* renderer_name(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::d3d11: return "DirectX 11";
        case DeviceKind::d3d12: return "DirectX 12";
        case DeviceKind::gles: return "OpenGL";
        default: return "Automatic";
    }
}

uint32_t slot_limit(SlotKind kind) {
    switch (kind) {
        case SlotKind::constants: return kConstantSlots;
        case SlotKind::texture: return kTextureSlots;
        default: return kSamplerSlots;
    }
}

bool DroppedBindings::admit(SlotKind kind, uint32_t slot, DeviceKind device) {
    const uint32_t limit = slot_limit(kind);
    if (slot < limit) return true;
    ++count;
    // One bit per slot kind: every drop is counted, but each kind is logged only the first time.
    const uint8_t bit = uint8_t(1u << uint32_t(kind));
    if (!(logged & bit)) {
        logged |= bit;
        log::print(log::warn, "%s: a %s bound to slot %u was dropped (slots 0-%u work on every device)",
                   renderer_name(device), kSlotNames[uint32_t(kind)], slot, limit - 1);
    }
    return false;
}

uint32_t bytes_per_pixel(TextureFormat format) {
    switch (format) {
        case TextureFormat::r8: return 1;
        case TextureFormat::r16f: return 2;
        case TextureFormat::rg16f: return 4;
        case TextureFormat::rgba16f: return 8;
        case TextureFormat::rgba32f: return 16;
        default: return 4;
    }
}

uint64_t texture_bytes(const TextureDesc& desc) {
    // A block's bytes are shared by its 16 pixels; other formats cost their bytes per pixel.
    const double cost = is_bc(desc.format) ? double(bc_block_bytes(desc.format)) / 16
                                           : double(bytes_per_pixel(desc.format));
    // Widened to 64 bits and summed as double so that large sizes cannot overflow. A 4x2 texture
    // at 4 bytes per pixel with 3 mips gives 32 + 8 + 4 = 44.
    int64_t w = std::max(desc.width, 1), h = std::max(desc.height, 1);
    double total = 0;
    int32_t mips = std::max(desc.mips, 1);
    for (int32_t m = 0; m < mips; ++m) {
        // Adds the remaining levels in one step, so an oversized mip count does not lengthen the
        // loop.
        if (w == 1 && h == 1) {  // every further level is one pixel
            total += double(mips - m) * cost;
            break;
        }
        total += double(w) * double(h) * cost;
        w = std::max<int64_t>(w / 2, 1);
        h = std::max<int64_t>(h / 2, 1);
    }
    int32_t layers = desc.kind == TextureKind::cube ? 6 : std::max(desc.layers, 1);
    total *= double(layers) * double(std::max(desc.samples, 1));
    return uint64_t(total);
}

}  // namespace eng
