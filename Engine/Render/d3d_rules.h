#pragma once
// The Direct3D back ends' decisions that need no Direct3D: descriptor index and UI slot
// allocation, the fence-guarded release list, upload ring arithmetic, texture, sampler and
// pipeline table keys, the translation tables of the interface's values, debug message counts,
// sample count stepping and the adapter texts. Built and tested on every platform; the Windows
// files check the numbers below against the system headers.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Engine/Render/device.h"

namespace eng::d3d {

// ---- Hashing ----------------------------------------------------------------------------------

constexpr uint64_t hash_start = 0x14650FB0739D0383ull;
constexpr uint64_t hash_prime = 0x100000001B3ull;

constexpr uint64_t fnv1a(const uint8_t* bytes, size_t n, uint64_t h = hash_start) {
    for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * hash_prime;
    return h;
}
// One step per id (the whole 32-bit value at once, not its bytes).
constexpr uint64_t ids_hash(std::span<const uint32_t> ids) {
    uint64_t h = hash_start;
    for (uint32_t id : ids) h = (h ^ id) * hash_prime;
    return h;
}

// ---- Descriptor indices and UI slots ----------------------------------------------------------

// What a full heap or UI range gives instead of an index that could alias one in use.
constexpr uint32_t no_index = 0xFFFFFFFFu;

// A fixed range of indices with a free list: the last freed comes back first. Safe to call
// from any thread (resources are released wherever their last owner lets go).
class IndexPool {
public:
    // full_message: logged at error level when the range is used up, with the capacity as %u.
    IndexPool(uint32_t capacity, const char* full_message)
        : capacity_(capacity), full_message_(full_message) {}
    IndexPool(const IndexPool&) = delete;
    IndexPool& operator=(const IndexPool&) = delete;

    uint32_t alloc();
    // no_index and indices never handed out are ignored.
    void free(uint32_t index);
    uint32_t capacity() const { return capacity_; }
    // Handed out and not freed.
    uint32_t in_use();

private:
    std::mutex mutex_;
    uint32_t next_ = 0;
    uint32_t capacity_;
    const char* full_message_;
    std::vector<uint32_t> free_;
};

// Objects the card may still read, released once its fence has passed their stamp. Ref is an
// owning handle (a COM pointer on Windows); its destructor releases. UI slots wait the same way:
// the UI library frees a picture's slot while the last frame that drew it may be running.
template <class Ref>
class ReleaseList {
public:
    static constexpr uint32_t ui_slot_count = 4096;

    ReleaseList() : ui_slots_(ui_slot_count, "D3D12: no descriptor left for another UI image") {}

    // The value the device's next Signal takes; what a release now waits for.
    uint64_t next_fence() const { return next_fence_.load(); }
    // The device signals: returns the value signalled and moves on.
    uint64_t take_fence() { return next_fence_.fetch_add(1); }

    uint32_t alloc_ui_slot() { return ui_slots_.alloc(); }

    // slot: -1 for none. After shutdown nothing waits: there is no more work on the card.
    void defer(Ref object, int32_t slot) {
        {
            std::lock_guard lock(mutex_);
            if (alive_) {
                list_.push_back(Entry{next_fence_.load(), std::move(object), slot});
                return;
            }
        }
        if (slot >= 0) ui_slots_.free(uint32_t(slot));
        Ref dropped = std::move(object);  // released here, outside the lock
    }

    // Releases every entry stamped at or below completed; the rest keep their order.
    void release_finished(uint64_t completed) {
        std::vector<Entry> done;
        {
            std::lock_guard lock(mutex_);
            size_t kept = 0;
            for (Entry& e : list_) {
                if (e.fence > completed) {
                    if (&list_[kept] != &e) list_[kept] = std::move(e);
                    ++kept;
                } else {
                    done.push_back(std::move(e));
                }
            }
            list_.erase(list_.begin() + ptrdiff_t(kept), list_.end());
        }
        for (Entry& e : done) {
            if (e.slot >= 0) ui_slots_.free(uint32_t(e.slot));
        }
        // done's objects are released as it goes out of scope, after the lock.
    }

    // The device's shutdown: everything queued is released and later releases are immediate.
    void shut_down() {
        release_finished(std::numeric_limits<uint64_t>::max());
        std::lock_guard lock(mutex_);
        alive_ = false;
    }

    size_t pending() {
        std::lock_guard lock(mutex_);
        return list_.size();
    }
    uint32_t ui_slots_in_use() { return ui_slots_.in_use(); }

private:
    struct Entry {
        uint64_t fence = 0;
        Ref object;
        int32_t slot = -1;
    };
    std::atomic<uint64_t> next_fence_{1};
    IndexPool ui_slots_;
    std::mutex mutex_;
    bool alive_ = true;
    std::vector<Entry> list_;
};

// ---- Upload memory ----------------------------------------------------------------------------

constexpr uint64_t upload_ring_bytes = 67108864;  // per frame slot
constexpr uint64_t dedicated_upload_rounding = 65536;

struct UploadPlan {
    bool from_ring = false;
    uint64_t offset = 0;           // in the ring, or 0 in a dedicated buffer
    uint64_t dedicated_bytes = 0;  // the dedicated buffer's width when not from the ring
};
// alignment: a power of two. The ring's used count grows only when the ring serves the request.
UploadPlan plan_upload(uint64_t& ring_used, uint64_t size, uint64_t alignment);

constexpr uint64_t round_up(uint64_t value, uint64_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// ---- Texture and sampler tables ---------------------------------------------------------------

// The 16 shader-resource slots by object id (0 empty). Tables are found by the ids themselves;
// the hash only spreads them in the map.
struct TextureTableKey {
    std::array<uint32_t, 16> ids{};
    bool operator==(const TextureTableKey&) const = default;
};
struct SamplerTableKey {
    std::array<uint32_t, 8> ids{};
    bool operator==(const SamplerTableKey&) const = default;
    bool operator<(const SamplerTableKey& o) const { return ids < o.ids; }
};
struct TableKeyHash {
    size_t operator()(const TextureTableKey& k) const { return size_t(ids_hash(k.ids)); }
};

// One frame slot's region of the shader-visible heap: tables of 16 descriptors, shared by every
// draw of the frame with the same textures.
class TextureTables {
public:
    static constexpr uint32_t ui_slots = 4096;
    static constexpr uint32_t region_size = 120000;
    static constexpr uint32_t table_size = 16;

    enum class Found { existing, fresh, full };
    // fresh: the caller writes the 16 descriptors at first. full: no room is left this frame;
    // the caller waits for the card (flush) and binds again in the emptied region.
    Found find(const TextureTableKey& key, uint32_t frame_slot, uint32_t& first);
    void reset() {
        map_.clear();
        used_ = 0;
    }
    uint32_t used() const { return used_; }
    size_t size() const { return map_.size(); }

private:
    std::unordered_map<TextureTableKey, uint32_t, TableKeyHash> map_;
    uint32_t used_ = 0;
};

// Tables of 8 samplers in the 2,048-descriptor sampler heap, kept for the device's life. The
// 257th distinct combination cannot be placed without rewriting a table a queued draw may use,
// so the caller waits for the card and they start again at 0.
class SamplerTables {
public:
    static constexpr uint32_t heap_size = 2048;
    static constexpr uint32_t table_size = 8;

    enum class Found { existing, fresh, full };
    // full: logged once per device; the caller runs flush, then start_over, then finds again.
    Found find(const SamplerTableKey& key, uint32_t& first);
    void start_over() {
        map_.clear();
        next_ = 0;
    }
    size_t size() const { return map_.size(); }

private:
    std::map<SamplerTableKey, uint32_t> map_;
    uint32_t next_ = 0;
    bool logged_ = false;
};

// ---- Pipelines --------------------------------------------------------------------------------

// Objects by id, so objects at reused addresses never match stale entries. Triangle lists and
// strips share a pipeline; only line lists differ in the primitive type.
struct PipelineKey {
    uint32_t program = 0, blend = 0, raster = 0, depth = 0;
    uint8_t line = 0;
    uint8_t colour_count = 0;
    uint8_t samples = 1;
    uint8_t has_depth = 0;
    uint32_t colour_formats[4] = {0, 0, 0, 0};
    uint32_t depth_format = 0;
    bool operator==(const PipelineKey&) const = default;
};
struct PipelineKeyHash {
    size_t operator()(const PipelineKey& k) const;
};
constexpr uint8_t line_topology(Topology t) { return t == Topology::line_list ? 1 : 0; }

// ---- Translation tables -----------------------------------------------------------------------
// The numbers are the Direct3D and DXGI enumerants (the same in Direct3D 11 and 12 where the two
// have one); the Windows files check them against the headers.

namespace value {
constexpr uint32_t format_unknown = 0;
constexpr uint32_t format_rgba32f = 2;
constexpr uint32_t format_rgb32f = 6;
constexpr uint32_t format_rgba16f = 10;
constexpr uint32_t format_rg32f = 16;
constexpr uint32_t format_r11g11b10f = 26;
constexpr uint32_t format_rgba8_unorm = 28;
constexpr uint32_t format_rgba8_uint = 30;
constexpr uint32_t format_rg16f = 34;
constexpr uint32_t format_r32_typeless = 39;
constexpr uint32_t format_d32f = 40;
constexpr uint32_t format_r32f = 41;
constexpr uint32_t format_r24g8_typeless = 44;
constexpr uint32_t format_d24s8 = 45;
constexpr uint32_t format_r24_x8 = 46;
constexpr uint32_t format_r16f = 54;
constexpr uint32_t format_r8_unorm = 61;
constexpr uint32_t format_bc1 = 71;
constexpr uint32_t format_bc2 = 74;
constexpr uint32_t format_bc3 = 77;

constexpr uint32_t blend_zero = 1, blend_one = 2, blend_src_colour = 3, blend_src_alpha = 5,
                   blend_inv_src_alpha = 6, blend_dest_colour = 9;
constexpr uint32_t blend_op_add = 1, blend_op_rev_subtract = 3;
constexpr uint32_t cull_none = 1, cull_front = 2, cull_back = 3;
constexpr uint32_t fill_wireframe = 2, fill_solid = 3;
constexpr uint32_t address_wrap = 1, address_clamp = 3, address_border = 4;
constexpr uint32_t filter_point = 0, filter_linear = 0x15, filter_anisotropic = 0x55,
                   filter_compare_linear_mip_point = 0x94;
constexpr uint32_t compare_never = 1, compare_less_equal = 4;
constexpr uint32_t topology_line_list = 2, topology_triangle_list = 4, topology_triangle_strip = 5;
constexpr uint32_t topology_type_line = 2, topology_type_triangle = 3;
constexpr uint32_t bind_vertex = 1, bind_index = 2, bind_constant = 4;
}  // namespace value

struct DxgiFormats {
    uint32_t texture = 0, shader_view = 0, target_view = 0;  // target_view 0: cannot be a target
};
// Unknown formats give all zeros (the caller refuses the texture).
DxgiFormats dxgi_formats(TextureFormat format);
constexpr bool is_depth(TextureFormat f) {
    return f == TextureFormat::d24s8 || f == TextureFormat::d32f;
}

// Each takes the raw byte so that values outside the enumerations reach the "any other" row.
uint32_t vertex_format(uint8_t format);  // any other: three floats
const char* semantic_name(uint8_t semantic);  // any other: "TEXCOORD"
uint32_t blend_factor(uint8_t factor);  // any other: ONE
uint32_t blend_op(uint8_t op);  // 1 reverse subtract, any other add
uint32_t cull_mode(uint8_t cull);  // 0 none, 2 front, any other back
uint32_t address_mode(uint8_t address);  // 0 wrap, 1 clamp, any other white border
// Direct3D 11: 0 point, 1 linear, any other anisotropic. Direct3D 12: 0 point, 2 anisotropic,
// any other linear. Comparison samplers are linear with a point mip in both.
uint32_t filter11(const SamplerDesc& desc);
uint32_t filter12(const SamplerDesc& desc);
uint32_t primitive_topology(uint8_t topology);  // 1 strip, 2 line list, any other triangle list
uint32_t buffer_bind(uint8_t kind);  // 0 vertex, 1 index, any other constant
// 0 taken as 1, at most 16.
constexpr uint32_t anisotropy(uint8_t requested) {
    return requested == 0 ? 1u : std::min<uint32_t>(requested, 16);
}

// ---- Limits of textures the card can make -----------------------------------------------------

// False, with the reason, for a description past the feature level 11 limits (sizes to 16,384,
// 2,048 layers, a full mip chain at most, multisampling only on single-mip 2D colour or depth
// textures of 2 to 32 samples). Checked before the API sees it, so a bad file gives an empty
// texture and a log line, never a removed device.
bool texture_within_limits(const TextureDesc& desc, std::string& why);

// The description as the devices keep it: sizes, mips and samples below 1 as 1, a cube with its
// 6 layers, other kinds with at least 1.
TextureDesc settled_desc(const TextureDesc& desc);

// ---- Debug messages ---------------------------------------------------------------------------

// Each message id is logged on its first three appearances only.
class MessageCounts {
public:
    static constexpr uint32_t cap = 3;
    bool should_log(int64_t id) { return ++counts_[id] <= cap; }
    uint32_t count(int64_t id) const {
        auto it = counts_.find(id);
        return it == counts_.end() ? 0 : it->second;
    }

private:
    std::unordered_map<int64_t, uint32_t> counts_;
};

// ---- Sample counts ----------------------------------------------------------------------------

// From the request down by halves until the card reports a quality level for that count; 1
// without asking for a request of 0 or 1, and when nothing above 1 passes.
int32_t step_samples(int32_t requested, const std::function<bool(int32_t)>& card_takes);

// ---- Adapter texts ----------------------------------------------------------------------------

// "AMD", "NVIDIA", "Microsoft", "Qualcomm", "Intel", else "unknown vendor".
const char* vendor_name(uint32_t vendor_id);
// The user-mode driver's four 16-bit parts, highest first: "%u.%u.%u.%u".
std::string driver_version(uint64_t version);
// At most max_bytes of UTF-8, cut before a character that would not fit whole.
std::string cut_utf8(std::string_view text, size_t max_bytes);
// The adapter's description as the log shows it: UTF-8, at most 127 bytes.
std::string adapter_name(std::u16string_view description);

// ---- Device-removal report --------------------------------------------------------------------

// One command list's breadcrumbs as the removed device left them: how many operations it recorded,
// how many the card finished (null: none known) and the operation codes in order.
struct Breadcrumbs {
    uint32_t count = 0;
    const uint32_t* done = nullptr;
    const int32_t* history = nullptr;
};

// The error lines of a lost device's report: a "command list stopped" line for every list the
// card left unfinished, then the page fault's address when there was one (0: none).
std::vector<std::string> removal_report(std::span<const Breadcrumbs> lists, uint64_t page_fault);

}  // namespace eng::d3d
