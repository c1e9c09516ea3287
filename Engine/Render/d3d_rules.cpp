/*
 * Does the integer and text work behind the Direct3D back ends without calling Direct3D. Small
 * allocators hand out descriptor indices, upload ranges and table positions, and report exhaustion
 * to the caller instead of overwriting anything. Stateless functions translate the interface's
 * values into API numbers, check texture descriptions and format adapter and device-loss texts.
 * Only IndexPool takes a lock here; the table classes change their maps and counters without one.
 */
#include "Engine/Render/d3d_rules.h"

#include <algorithm>

#include <bit>
#include <cstdio>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"

namespace eng::d3d {

// Freed indices are used up before next_ grows, so next_ marks how many different indices were
// ever handed out. The other two methods rely on that.
uint32_t IndexPool::alloc() {
    std::lock_guard lock(mutex_);
    if (!free_.empty()) {
        uint32_t index = free_.back();
        free_.pop_back();
        return index;
    }
    if (next_ < capacity_) return next_++;
    log::print(log::error, full_message_, capacity_);
    return no_index;
}

void IndexPool::free(uint32_t index) {
    std::lock_guard lock(mutex_);
    // Also catches no_index, which is larger than any index handed out. The free list is not
    // searched for duplicates, so a caller must free an index once per alloc.
    if (index >= next_) return;
    free_.push_back(index);
}

uint32_t IndexPool::in_use() {
    std::lock_guard lock(mutex_);
    // With 5 indices ever handed out and 2 of them on the free list, 3 are in use.
    return next_ - uint32_t(free_.size());
}

UploadPlan plan_upload(uint64_t& ring_used, uint64_t size, uint64_t alignment) {
    if (alignment == 0) alignment = 1;
    // Rounds up by clearing the low bits, which works only for powers of two. With 100 bytes used
    // and an alignment of 256, (100 + 255) & ~255 gives 256; a 50-byte request then leaves
    // ring_used at 306.
    uint64_t offset = (ring_used + alignment - 1) & ~(alignment - 1);
    // The size is compared with the room left, not added to the offset, so a huge size cannot
    // overflow the sum. The first test keeps that subtraction from wrapping below zero.
    if (offset <= upload_ring_bytes && size <= upload_ring_bytes - offset) {
        ring_used = offset + size;
        return UploadPlan{true, offset, 0};
    }
    // A 70,000-byte request becomes 131,072, two steps of 65,536. Zero stays zero when rounded, so
    // it is raised to 1, as Direct3D 12 makes no zero-width buffer.
    uint64_t width = round_up(size, dedicated_upload_rounding);
    return UploadPlan{false, 0, width == 0 ? 1 : width};
}

TextureTables::Found TextureTables::find(const TextureTableKey& key, uint32_t frame_slot,
                                         uint32_t& first) {
    auto it = map_.find(key);
    if (it != map_.end()) {
        first = it->second;
        return Found::existing;
    }
    // The region holds 120,000 / 16 = 7,500 tables. When it is full, first is left unwritten and
    // the map unchanged, so the caller must not use first.
    if (used_ + table_size > region_size) return Found::full;
    // The heap starts with the UI slots, followed by one region per frame slot. The third table of
    // frame slot 1 starts at 4096 + 120000 + 32 = 124128.
    first = ui_slots + frame_slot * region_size + used_;
    used_ += table_size;
    map_.emplace(key, first);
    return Found::fresh;
}

SamplerTables::Found SamplerTables::find(const SamplerTableKey& key, uint32_t& first) {
    auto it = map_.find(key);
    if (it != map_.end()) {
        first = it->second;
        return Found::existing;
    }
    // 2,048 / 8 leaves room for 256 tables. A combination already in the map is found above even
    // when the heap is full.
    if (next_ + table_size > heap_size) {
        if (!logged_) {
            log::print(log::warn,
                       "D3D12: more than %u sampler combinations; waiting for the card to start "
                       "the sampler tables over",
                       heap_size / table_size);
            // start_over does not clear this flag, so the warning does not return each time the
            // tables fill again.
            logged_ = true;
        }
        return Found::full;
    }
    first = next_;
    next_ += table_size;
    map_.emplace(key, first);
    return Found::fresh;
}

// Takes in every field that PipelineKey's equality compares. Equal keys must hash alike, so
// nothing outside that comparison may be added here; a field left out would only cause more
// collisions.
size_t PipelineKeyHash::operator()(const PipelineKey& k) const {
    uint64_t h = hash_start;
    auto add = [&h](const auto& field) {
        uint8_t bytes[sizeof(field)];
        // Feeds the field lowest byte first whatever the machine's byte order: a 32-bit 0x102 goes
        // in as 02, 01, 00, 00.
        for (size_t i = 0; i < sizeof(field); ++i) bytes[i] = uint8_t(uint64_t(field) >> (8 * i));
        h = fnv1a(bytes, sizeof(field), h);
    };
    add(k.program);
    add(k.blend);
    add(k.raster);
    add(k.depth);
    add(k.line);
    add(k.colour_count);
    add(k.samples);
    add(k.has_depth);
    for (uint32_t f : k.colour_formats) add(f);
    add(k.depth_format);
    return size_t(h);
}

DxgiFormats dxgi_formats(TextureFormat format) {
    using namespace value;
    switch (format) {
    case TextureFormat::rgba8: return {format_rgba8_unorm, format_rgba8_unorm, format_rgba8_unorm};
    case TextureFormat::r8: return {format_r8_unorm, format_r8_unorm, format_r8_unorm};
    case TextureFormat::r16f: return {format_r16f, format_r16f, format_r16f};
    case TextureFormat::rg16f: return {format_rg16f, format_rg16f, format_rg16f};
    case TextureFormat::rgba16f: return {format_rgba16f, format_rgba16f, format_rgba16f};
    case TextureFormat::r11g11b10f: return {format_r11g11b10f, format_r11g11b10f, format_r11g11b10f};
    case TextureFormat::r32f: return {format_r32f, format_r32f, format_r32f};
    case TextureFormat::rgba32f: return {format_rgba32f, format_rgba32f, format_rgba32f};
    case TextureFormat::bc1: return {format_bc1, format_bc1, format_unknown};
    case TextureFormat::bc2: return {format_bc2, format_bc2, format_unknown};
    case TextureFormat::bc3: return {format_bc3, format_bc3, format_unknown};
    // Depth textures get a typeless resource, so that one texture can be viewed both as a depth
    // target and as a readable colour format in shaders.
    case TextureFormat::d24s8: return {format_r24g8_typeless, format_r24_x8, format_d24s8};
    case TextureFormat::d32f: return {format_r32_typeless, format_r32f, format_d32f};
    }
    // Reached by values outside the enumeration, such as a number read from a file.
    // texture_within_limits recognises the zero texture format and refuses it.
    return {};
}

uint32_t vertex_format(uint8_t format) {
    using namespace value;
    switch (format) {
    case 0: return format_rg32f;
    case 1: return format_rgb32f;
    case 2: return format_rgba32f;
    case 3: return format_rgba8_unorm;
    case 4: return format_rgba8_uint;
    default: return format_rgb32f;
    }
}

const char* semantic_name(uint8_t semantic) {
    switch (semantic) {
    case 0: return "POSITION";
    case 1: return "NORMAL";
    case 2: return "TEXCOORD";
    case 3: return "COLOR";
    case 4: return "BLENDINDICES";
    case 5: return "BLENDWEIGHT";
    default: return "TEXCOORD";
    }
}

uint32_t blend_factor(uint8_t factor) {
    using namespace value;
    switch (factor) {
    case 0: return blend_zero;
    case 1: return blend_one;
    case 2: return blend_src_colour;
    case 3: return blend_src_alpha;
    case 4: return blend_inv_src_alpha;
    case 5: return blend_dest_colour;
    default: return blend_one;
    }
}

uint32_t blend_op(uint8_t op) { return op == 1 ? value::blend_op_rev_subtract : value::blend_op_add; }

uint32_t cull_mode(uint8_t cull) {
    return cull == 0 ? value::cull_none : cull == 2 ? value::cull_front : value::cull_back;
}

uint32_t address_mode(uint8_t address) {
    return address == 0   ? value::address_wrap
           : address == 1 ? value::address_clamp
                          : value::address_border;
}

uint32_t filter11(const SamplerDesc& desc) {
    if (desc.compare) return value::filter_compare_linear_mip_point;
    return desc.filter == 0   ? value::filter_point
           : desc.filter == 1 ? value::filter_linear
                              : value::filter_anisotropic;
}

uint32_t filter12(const SamplerDesc& desc) {
    // Comparison is tested first, so desc.filter has no effect on a comparison sampler, even when
    // it asks for anisotropic.
    if (desc.compare) return value::filter_compare_linear_mip_point;
    return desc.filter == 0   ? value::filter_point
           : desc.filter == 2 ? value::filter_anisotropic
                              : value::filter_linear;
}

uint32_t primitive_topology(uint8_t topology) {
    return topology == 1   ? value::topology_triangle_strip
           : topology == 2 ? value::topology_line_list
                           : value::topology_triangle_list;
}

uint32_t buffer_bind(uint8_t kind) {
    return kind == 0 ? value::bind_vertex : kind == 1 ? value::bind_index : value::bind_constant;
}

TextureDesc settled_desc(const TextureDesc& desc) {
    TextureDesc d = desc;
    d.width = std::max(desc.width, 1);
    d.height = std::max(desc.height, 1);
    d.mips = std::max(desc.mips, 1);
    d.samples = std::max(desc.samples, 1);
    // A cube's own layer count is ignored, whatever it says. Fields not touched here pass through
    // from the copy.
    d.layers = desc.kind == TextureKind::cube ? 6 : std::max(desc.layers, 1);
    return d;
}

// Clamps values as settled_desc does, so the checks see the sizes the texture would be made with.
// Checks run in order and the first failure sets the reason; on success why keeps its old content.
bool texture_within_limits(const TextureDesc& desc, std::string& why) {
    constexpr int32_t max_size = 16384, max_layers = 2048;
    auto refuse = [&why](std::string text) {
        why = std::move(text);
        return false;
    };
    using std::to_string;
    int32_t w = std::max(desc.width, 1), h = std::max(desc.height, 1);
    if (w > max_size || h > max_size)
        return refuse(to_string(w) + " x " + to_string(h) + " is larger than the card takes");
    int32_t layers = desc.kind == TextureKind::cube ? 6 : std::max(desc.layers, 1);
    if (layers > max_layers) return refuse(to_string(layers) + " layers (at most 2048)");
    // The full chain down to 1 x 1 follows the larger side: 1024 x 256 has bit_width(1024) = 11
    // mips, and 1000 x 1000 has 10.
    int32_t chain = int32_t(std::bit_width(uint32_t(std::max(w, h))));
    int32_t mips = std::max(desc.mips, 1);
    if (mips > chain)
        return refuse(to_string(mips) + " mips where the size has " + to_string(chain));
    int32_t samples = std::max(desc.samples, 1);
    if (samples > 1) {
        std::string what = to_string(samples) + " samples";
        // Only powers of two up to 32 pass: 3 and 64 are both refused.
        if (samples > 32 || !std::has_single_bit(uint32_t(samples))) return refuse(what);
        if (mips > 1) return refuse(what + " with " + to_string(mips) + " mips");
        if (desc.kind == TextureKind::cube) return refuse(what + " on a cube");
        if (is_bc(desc.format)) return refuse(what + " on a block-compressed format");
    }
    if (is_bc(desc.format) && desc.render_target)
        return refuse("a block-compressed render target");
    if (dxgi_formats(desc.format).texture == value::format_unknown)
        return refuse("unknown format " + to_string(int32_t(desc.format)));
    return true;
}

int32_t step_samples(int32_t requested, const std::function<bool(int32_t)>& card_takes) {
    // A request of 8 asks about 8, 4 and 2. Halving drops remainders, so 6 asks about 6 and 3,
    // then ends at 1. Negative requests also skip the loop and give 1.
    for (int32_t n = requested; n > 1; n /= 2) {
        if (card_takes(n)) return n;
    }
    return 1;
}

const char* vendor_name(uint32_t vendor_id) {
    switch (vendor_id) {
    case 0x1002: return "AMD";
    case 0x10DE: return "NVIDIA";
    case 0x1414: return "Microsoft";
    case 0x5143: return "Qualcomm";
    case 0x8086: return "Intel";
    default: return "unknown vendor";
    }
}

std::string driver_version(uint64_t version) {
    // Four parts of at most five digits, three dots and the terminator need 24 bytes. As an
    // example, 0x001E000000010002 prints as 30.0.1.2.
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(version >> 48 & 0xFFFF),
                  unsigned(version >> 32 & 0xFFFF), unsigned(version >> 16 & 0xFFFF),
                  unsigned(version & 0xFFFF));
    return text;
}

std::vector<std::string> removal_report(std::span<const Breadcrumbs> lists, uint64_t page_fault) {
    std::vector<std::string> lines;
    char text[128];
    for (const Breadcrumbs& b : lists) {
        // Unknown progress counts as nothing done, so such a list is reported from its first
        // operation, provided it recorded any.
        const uint32_t done = b.done ? *b.done : 0;
        // Skips finished and empty lists, and also keeps history[done] below within range. With 4
        // of 10 operations done, history[4] is the fifth, the first one not finished.
        if (done >= b.count) continue;
        std::snprintf(text, sizeof text, "DRED: command list stopped after %u of %u operations; next: op %d",
                      unsigned(done), unsigned(b.count), b.history ? int(b.history[done]) : -1);
        lines.emplace_back(text);
    }
    if (page_fault != 0) {
        std::snprintf(text, sizeof text, "DRED: page fault at GPU address 0x%llx",
                      static_cast<unsigned long long>(page_fault));
        lines.emplace_back(text);
    }
    return lines;
}

std::string cut_utf8(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    // The text is longer than max_bytes here, so text[end] can be read. Cutting the bytes 61 C3 A9
    // to 2 starts at A9, a continuation byte, steps back to C3 and keeps only 61.
    size_t end = max_bytes;
    // Back up over continuation bytes to the start of the character that does not fit.
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

std::string adapter_name(std::u16string_view description) {
    // Without a terminator find gives npos, and substr then takes the whole text. The cut comes
    // after the conversion because the limit counts UTF-8 bytes, which can outnumber the UTF-16
    // units.
    size_t n = description.find(u'\0');
    return cut_utf8(to_utf8(description.substr(0, n)), 127);
}

}  // namespace eng::d3d
