/*
 * Checks the portable Direct3D rules with plain values and no device: index pools, deferred
 * release, upload planning, descriptor table caches, pipeline keys, translation tables, limits and
 * report texts. Each test builds its own objects, so none depends on another having run. Tests
 * that look for a message create a LogCapture before the calls and search its text afterwards.
 * Many expected numbers are written out as literals, so changing a capacity or a layout in the
 * rules fails here and has to be made on purpose.
 */
#include "Engine/Render/d3d_rules.h"

#include <gtest/gtest.h>

#include <set>

#include "Engine/Render/test_log.h"

namespace eng::d3d {
namespace {

// Fresh indices count up from 0, and freed ones come back last in, first out. After 0 and then 2
// are freed, the next three calls give 2, 0 and only then the untouched 3.
TEST(D3dRules, IndexPoolReusesTheLastFreedAndStopsAtCapacity) {
    test::LogCapture log;
    IndexPool pool(4, "D3D12: descriptor heap full (%u)");
    EXPECT_EQ(pool.alloc(), 0u);
    EXPECT_EQ(pool.alloc(), 1u);
    EXPECT_EQ(pool.alloc(), 2u);
    pool.free(0);
    pool.free(2);
    EXPECT_EQ(pool.alloc(), 2u);
    EXPECT_EQ(pool.alloc(), 0u);
    EXPECT_EQ(pool.alloc(), 3u);
    // Handing out the last index is still a success, so nothing is logged until a call actually
    // fails.
    EXPECT_EQ(pool.in_use(), 4u);
    EXPECT_FALSE(log.has("heap full"));
    // Full: the sentinel, never an index that may be in use.
    EXPECT_EQ(pool.alloc(), no_index);
    EXPECT_TRUE(log.has("D3D12: descriptor heap full (4)"));
    pool.free(no_index);  // what a failed caller gives back
    pool.free(77);        // never handed out
    // Had either of the two frees above been accepted, this call would return an index instead of
    // the sentinel.
    EXPECT_EQ(pool.alloc(), no_index);
    pool.free(1);
    EXPECT_EQ(pool.alloc(), 1u);
}

// An owning handle that records its release.
struct Tracked {
    // Null means nothing is owned, as after default construction or a move; otherwise the vector
    // must outlive the handle.
    std::vector<int>* released = nullptr;
    int id = 0;
    Tracked() = default;
    Tracked(std::vector<int>* r, int i) : released(r), id(i) {}
    // Emptying the source makes one handle record one release, however often a container moves it.
    // The id left behind is harmless because drop() looks at the pointer first.
    Tracked(Tracked&& o) noexcept : released(std::exchange(o.released, nullptr)), id(o.id) {}
    Tracked& operator=(Tracked&& o) noexcept {
        if (this != &o) {
            // The handle being overwritten is released first, or its id would never be recorded.
            // The self check matters because drop() would otherwise empty the very handle being
            // kept.
            drop();
            released = std::exchange(o.released, nullptr);
            id = o.id;
        }
        return *this;
    }
    ~Tracked() { drop(); }
    void drop() {
        if (released) released->push_back(id);
        // Makes a second drop(), such as the one in the destructor, record nothing.
        released = nullptr;
    }
};

// A deferred object is stamped with the value the next take_fence() will return.
// release_finished(v) then lets go of everything stamped v or lower, oldest first.
TEST(D3dRules, ReleaseListWaitsForTheFenceAndKeepsOrder) {
    // Declared before the list so that it is destroyed after it; the handles write into it as they
    // go.
    std::vector<int> released;
    ReleaseList<Tracked> list;
    list.defer(Tracked(&released, 1), -1);  // stamped 1
    EXPECT_EQ(list.take_fence(), 1u);
    list.defer(Tracked(&released, 2), -1);  // stamped 2
    list.defer(Tracked(&released, 3), -1);
    EXPECT_EQ(list.take_fence(), 2u);
    // No take_fence() follows, so this object outlasts release_finished(2) and is left for
    // shut_down() to release.
    list.defer(Tracked(&released, 4), -1);  // stamped 3

    list.release_finished(0);  // below every stamp
    EXPECT_TRUE(released.empty());
    EXPECT_EQ(list.pending(), 4u);
    list.release_finished(1);
    EXPECT_EQ(released, (std::vector<int>{1}));
    list.release_finished(2);
    EXPECT_EQ(released, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.pending(), 1u);
    // Shutting down releases whatever is pending, whatever its stamp.
    list.shut_down();
    EXPECT_EQ(released, (std::vector<int>{1, 2, 3, 4}));
    // After shutdown nothing waits.
    list.defer(Tracked(&released, 5), -1);
    EXPECT_EQ(released.back(), 5);
    EXPECT_EQ(list.pending(), 0u);
}

// A UI slot is given back through defer() along with its object, and becomes available again when
// that object's stamp has finished.
TEST(D3dRules, UiSlotsWaitLikeObjectsUntilShutdown) {
    test::LogCapture log;
    ReleaseList<Tracked> list;
    uint32_t a = list.alloc_ui_slot(), b = list.alloc_ui_slot();
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    // The UI library frees a picture: the slot waits for the frame that may still draw it.
    list.defer(Tracked(), int32_t(b));
    // Slot b is still pending, so a new slot is handed out instead.
    EXPECT_EQ(list.alloc_ui_slot(), 2u);
    // take_fence() returns the value slot b was stamped with, so reporting it as finished frees
    // the slot.
    list.release_finished(list.take_fence());
    EXPECT_EQ(list.alloc_ui_slot(), b);

    list.shut_down();
    list.defer(Tracked(), int32_t(a));
    EXPECT_EQ(list.alloc_ui_slot(), a);  // free at once

    // The whole range: the 4,097th is the sentinel.
    ReleaseList<Tracked> full;
    for (uint32_t i = 0; i < ReleaseList<Tracked>::ui_slot_count; ++i) {
        // ASSERT ends the test at the first wrong slot, where EXPECT could report thousands of
        // failures.
        ASSERT_EQ(full.alloc_ui_slot(), i);
    }
    EXPECT_EQ(full.alloc_ui_slot(), no_index);
    EXPECT_TRUE(log.has("D3D12: no descriptor left for another UI image"));
}

// The offset is the used count rounded up to the alignment, and the ring serves the request if
// offset plus size stays within it. With 10 used, 100 bytes at alignment 256 start at 256 and
// leave 356 used.
TEST(D3dRules, UploadRingEdges) {
    struct Case {
        uint64_t used, size, alignment;
        bool from_ring;
        // A request the ring cannot serve has offset 0, an unchanged used count and a nonzero
        // dedicated size; one from the ring has dedicated 0.
        uint64_t offset, used_after, dedicated;
    } cases[] = {
        {10, 100, 256, true, 256, 356, 0},
        {0, upload_ring_bytes, 256, true, 0, upload_ring_bytes, 0},
        {256, upload_ring_bytes - 256, 256, true, 256, upload_ring_bytes, 0},
        // One byte past the end: a buffer of its own, rounded to 64 KiB, the ring untouched.
        {256, upload_ring_bytes - 255, 256, false, 0, 256, upload_ring_bytes},
        {0, upload_ring_bytes + 1, 256, false, 0, 0, upload_ring_bytes + 65536},
        {upload_ring_bytes - 10, 100, 512, false, 0, upload_ring_bytes - 10, 65536},
        // Alignment past the end of a full ring does not wrap around.
        {upload_ring_bytes - 1, 0, 256, true, upload_ring_bytes, upload_ring_bytes, 0},
        {upload_ring_bytes, 1, 1, false, 0, upload_ring_bytes, 65536},
        {upload_ring_bytes - 1, 1, 512, false, 0, upload_ring_bytes - 1, 65536},
    };
    for (const Case& c : cases) {
        // plan_upload advances its first argument in place, so it gets a copy and the case keeps
        // its starting value for the trace.
        uint64_t used = c.used;
        UploadPlan p = plan_upload(used, c.size, c.alignment);
        SCOPED_TRACE(testing::Message() << c.used << " + " << c.size << " @" << c.alignment);
        EXPECT_EQ(p.from_ring, c.from_ring);
        EXPECT_EQ(p.offset, c.offset);
        EXPECT_EQ(used, c.used_after);
        EXPECT_EQ(p.dedicated_bytes, c.dedicated);
    }
}

// A table takes 16 descriptors and starts at 4096 + frame slot * 120000 + table number * 16.
// find() returns the start through its last argument and says whether the table is new, known or
// out of room.
TEST(D3dRules, TextureTablesAreKeyedByTheIdsInOrder) {
    TextureTables tables;
    TextureTableKey a, b;
    for (uint32_t i = 0; i < 16; ++i) {
        a.ids[i] = i + 1;
        b.ids[i] = 16 - i;  // the same textures in another order
    }
    uint32_t first = 0;
    EXPECT_EQ(tables.find(a, 0, first), TextureTables::Found::fresh);
    EXPECT_EQ(first, 4096u);
    EXPECT_EQ(tables.find(b, 0, first), TextureTables::Found::fresh);
    EXPECT_EQ(first, 4096u + 16);
    // A known key gets its old start back and uses up no further space, even after other tables
    // were added.
    EXPECT_EQ(tables.find(a, 0, first), TextureTables::Found::existing);
    EXPECT_EQ(first, 4096u);
    // The same ids in another order are a different table, so the hash has to depend on position
    // as well as on content.
    EXPECT_NE(TableKeyHash{}(a), TableKeyHash{}(b));

    // The second frame slot has its own region; 7,500 tables fill it.
    tables.reset();
    TextureTableKey k;
    for (uint32_t n = 0; n < 7500; ++n) {
        k.ids[0] = n;
        ASSERT_EQ(tables.find(k, 1, first), TextureTables::Found::fresh);
        ASSERT_EQ(first, 4096u + 120000 + n * 16);
    }
    // 7,500 tables of 16 descriptors use exactly the region's 120,000, so one more key finds no
    // room.
    k.ids[0] = 7500;
    EXPECT_EQ(tables.find(k, 1, first), TextureTables::Found::full);
    // A key already present is still found when the region is full, so running out of room affects
    // only new combinations.
    k.ids[0] = 7499;
    EXPECT_EQ(tables.find(k, 1, first), TextureTables::Found::existing);
    // After a reset the numbering begins again at the start of the frame slot's region.
    tables.reset();
    k.ids[0] = 7500;
    EXPECT_EQ(tables.find(k, 1, first), TextureTables::Found::fresh);
    EXPECT_EQ(first, 4096u + 120000);
}

TEST(D3dRules, TableHashIsFnv1aFromThisProgramsStart) {
    // Hashing nothing returns the start value, which pins it for the checks below.
    EXPECT_EQ(ids_hash({}), 0x14650FB0739D0383ull);
    uint32_t one[] = {5};
    // A whole 32-bit id is mixed in with one xor and one multiplication. Taking the id byte by
    // byte would multiply four times and give another result.
    EXPECT_EQ(ids_hash(one), (0x14650FB0739D0383ull ^ 5) * 0x100000001B3ull);
    const uint8_t byte[] = {0x61};
    EXPECT_EQ(fnv1a(byte, 1), (0x14650FB0739D0383ull ^ 0x61) * 0x100000001B3ull);
}

// Each table takes 8 descriptors, so the 256th starts at 255 * 8 = 2040. Unlike the texture tables
// there is no frame slot: the caller has to call start_over() when find() reports full.
TEST(D3dRules, SamplerTablesStartOverAfter256) {
    test::LogCapture log;
    SamplerTables tables;
    SamplerTableKey k;
    uint32_t first = 0;
    for (uint32_t n = 0; n < 256; ++n) {
        k.ids[3] = n + 1;
        ASSERT_EQ(tables.find(k, first), SamplerTables::Found::fresh);
        ASSERT_EQ(first, n * 8);
    }
    EXPECT_EQ(first, 2040u);
    k.ids[3] = 1;
    EXPECT_EQ(tables.find(k, first), SamplerTables::Found::existing);
    EXPECT_EQ(first, 0u);
    // The 257th never takes a table a queued draw may still read.
    k.ids[3] = 257;
    EXPECT_EQ(tables.find(k, first), SamplerTables::Found::full);
    // start_over() forgets the earlier tables, so the key just refused is fresh and gets the first
    // position.
    tables.start_over();
    EXPECT_EQ(tables.find(k, first), SamplerTables::Found::fresh);
    EXPECT_EQ(first, 0u);
    // Logged once, however often it fills.
    for (uint32_t n = 0; n < 300; ++n) {
        k.ids[0] = n + 1;
        if (tables.find(k, first) == SamplerTables::Found::full) tables.start_over();
    }
    std::string text = log.text();
    size_t at = text.find("more than 256 sampler combinations");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.find("more than 256 sampler combinations", at + 1), std::string::npos);
}

// A Direct3D 12 pipeline fixes only whether it draws lines or triangles; list or strip is chosen
// on the command list. Keys that differ only in that must therefore be equal, so that both share
// one pipeline.
TEST(D3dRules, PipelineKeysShareListAndStripButNotLines) {
    PipelineKey base;
    base.program = 3;
    base.blend = 4;
    base.raster = 5;
    base.depth = 6;
    base.colour_count = 1;
    base.colour_formats[0] = value::format_rgba8_unorm;
    base.has_depth = 1;
    base.depth_format = value::format_d24s8;
    PipelineKey list = base, strip = base, lines = base;
    list.line = line_topology(Topology::triangle_list);
    strip.line = line_topology(Topology::triangle_strip);
    lines.line = line_topology(Topology::line_list);
    EXPECT_EQ(list, strip);
    // Equal keys must hash alike, or a hashed lookup could miss the shared entry.
    EXPECT_EQ(PipelineKeyHash{}(list), PipelineKeyHash{}(strip));
    EXPECT_NE(list, lines);
    EXPECT_NE(PipelineKeyHash{}(list), PipelineKeyHash{}(lines));

    // Every field counts in the hash.
    std::set<size_t> hashes{PipelineKeyHash{}(base)};
    PipelineKey k = base;
    // The comma chain changes one field, stores the hash and restores the base, so each stored
    // hash differs from the base by a single field.
    k.program = 9, hashes.insert(PipelineKeyHash{}(k)), k = base;
    k.samples = 4, hashes.insert(PipelineKeyHash{}(k)), k = base;
    // The fourth format takes part in the hash although colour_count is 1.
    k.colour_formats[3] = 2, hashes.insert(PipelineKeyHash{}(k)), k = base;
    k.depth_format = 40, hashes.insert(PipelineKeyHash{}(k)), k = base;
    // The base and four variants make five; a field left out of the hash would repeat the base's
    // value and shrink the set.
    EXPECT_EQ(hashes.size(), 5u);
}

TEST(D3dRules, TranslationTablesWithTheirOtherRows) {
    using namespace value;
    struct Row {
        const char* what;
        uint32_t (*map)(uint8_t);
        std::vector<uint32_t> expected;  // for 0, 1, 2, ... and the last for 200
    } rows[] = {
        {"vertex format", vertex_format,
         {format_rg32f, format_rgb32f, format_rgba32f, format_rgba8_unorm, format_rgba8_uint,
          format_rgb32f}},
        {"blend factor", blend_factor,
         {blend_zero, blend_one, blend_src_colour, blend_src_alpha, blend_inv_src_alpha,
          blend_dest_colour, blend_one}},
        {"blend op", blend_op, {blend_op_add, blend_op_rev_subtract, blend_op_add}},
        {"cull", cull_mode, {cull_none, cull_back, cull_front, cull_back}},
        {"address", address_mode, {address_wrap, address_clamp, address_border, address_border}},
        {"topology", primitive_topology,
         {topology_triangle_list, topology_triangle_strip, topology_line_list,
          topology_triangle_list}},
        {"buffer", buffer_bind, {bind_vertex, bind_index, bind_constant, bind_constant}},
    };
    for (const Row& r : rows) {
        // Stops one short because the last entry is the fallback, which is checked separately
        // below.
        for (size_t i = 0; i + 1 < r.expected.size(); ++i) {
            EXPECT_EQ(r.map(uint8_t(i)), r.expected[i]) << r.what << " " << i;
        }
        EXPECT_EQ(r.map(200), r.expected.back()) << r.what << " other";
    }
    EXPECT_STREQ(semantic_name(4), "BLENDINDICES");
    EXPECT_STREQ(semantic_name(5), "BLENDWEIGHT");
    EXPECT_STREQ(semantic_name(9), "TEXCOORD");

    // The two back ends read an unknown filter differently; comparison wins over both.
    struct FilterCase {
        uint8_t filter, compare;
        uint32_t d3d11, d3d12;
    } filters[] = {
        {0, 0, filter_point, filter_point},
        {1, 0, filter_linear, filter_linear},
        {2, 0, filter_anisotropic, filter_anisotropic},
        {7, 0, filter_anisotropic, filter_linear},
        {0, 1, filter_compare_linear_mip_point, filter_compare_linear_mip_point},
    };
    for (const FilterCase& f : filters) {
        SamplerDesc d;
        d.filter = f.filter;
        d.compare = f.compare;
        // The cast prints a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(filter11(d), f.d3d11) << int(f.filter);
        EXPECT_EQ(filter12(d), f.d3d12) << int(f.filter);
    }
    // Clamped to 1 through 16: 0 becomes 1 and 20 becomes 16.
    EXPECT_EQ(anisotropy(0), 1u);
    EXPECT_EQ(anisotropy(1), 1u);
    EXPECT_EQ(anisotropy(16), 16u);
    EXPECT_EQ(anisotropy(20), 16u);

    // The texture itself is typeless so that a shader view and a depth view can each read the same
    // memory in their own format.
    DxgiFormats d24 = dxgi_formats(TextureFormat::d24s8);
    EXPECT_EQ(d24.texture, format_r24g8_typeless);
    EXPECT_EQ(d24.shader_view, format_r24_x8);
    EXPECT_EQ(d24.target_view, format_d24s8);
    DxgiFormats d32 = dxgi_formats(TextureFormat::d32f);
    EXPECT_EQ(d32.texture, format_r32_typeless);
    EXPECT_EQ(d32.shader_view, format_r32f);
    EXPECT_EQ(d32.target_view, format_d32f);
    // Block-compressed formats cannot be drawn to, so there is no target format.
    EXPECT_EQ(dxgi_formats(TextureFormat::bc2).target_view, format_unknown);
    EXPECT_EQ(dxgi_formats(TextureFormat::r11g11b10f).texture, format_r11g11b10f);
    EXPECT_EQ(dxgi_formats(TextureFormat(40)).texture, format_unknown);
}

// A side may be at most 16384, and the mip count at most the full chain of the longer side: 256
// halves to 1 in 9 levels, so 10 is refused. Multisampling needs an accepted sample count and a
// single mip.
TEST(D3dRules, TextureLimits) {
    auto desc = [](int32_t w, int32_t h, int32_t mips, int32_t samples) {
        TextureDesc d;
        d.width = w;
        d.height = h;
        d.mips = mips;
        d.samples = samples;
        return d;
    };
    struct Case {
        TextureDesc d;
        bool ok;
    } cases[] = {
        {desc(16384, 1, 15, 1), true},
        {desc(16385, 1, 1, 1), false},
        {desc(1, 70000, 1, 1), false},
        {desc(0, -5, 1, 1), true},  // taken as 1 x 1
        {desc(256, 64, 9, 1), true},
        {desc(256, 64, 10, 1), false},
        {desc(64, 64, 1, 8), true},
        {desc(64, 64, 1, 3), false},
        {desc(64, 64, 1, 64), false},
        {desc(64, 64, 2, 4), false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(texture_within_limits(c.d, why), c.ok)
            << c.d.width << "x" << c.d.height << " mips " << c.d.mips << " samples " << c.d.samples;
        // The reason is filled in exactly when the description is refused.
        EXPECT_EQ(why.empty(), c.ok) << why;
    }
    TextureDesc layers = desc(4, 4, 1, 1);
    layers.kind = TextureKind::array2d;
    // One more than the 2048 layers an array may have.
    layers.layers = 2049;
    std::string why;
    EXPECT_FALSE(texture_within_limits(layers, why));
    layers.kind = TextureKind::cube;  // always 6 layers
    EXPECT_TRUE(texture_within_limits(layers, why));
    layers.samples = 4;
    EXPECT_FALSE(texture_within_limits(layers, why));
    TextureDesc bc = desc(64, 64, 1, 1);
    bc.format = TextureFormat::bc3;
    bc.render_target = 1;
    EXPECT_FALSE(texture_within_limits(bc, why));
}

// Sizes and counts below 1 are raised to 1, and a cube gets 6 layers whatever was asked. The
// result is a new description, so d keeps its raw values for the later calls.
TEST(D3dRules, SettledDescriptions) {
    TextureDesc d;
    d.width = 0;
    d.height = -3;
    d.mips = 0;
    d.samples = -1;
    d.layers = 0;
    TextureDesc s = settled_desc(d);
    EXPECT_EQ(s.width, 1);
    EXPECT_EQ(s.height, 1);
    EXPECT_EQ(s.mips, 1);
    EXPECT_EQ(s.samples, 1);
    EXPECT_EQ(s.layers, 1);
    d.kind = TextureKind::cube;
    d.layers = 2;
    EXPECT_EQ(settled_desc(d).layers, 6);
    d.kind = TextureKind::array2d;
    d.layers = 5;
    d.width = 300;
    EXPECT_EQ(settled_desc(d).layers, 5);
    EXPECT_EQ(settled_desc(d).width, 300);
}

TEST(D3dRules, DebugMessagesAreCappedAtThreePerId) {
    MessageCounts counts;
    int logged = 0;
    for (int i = 0; i < 10; ++i) logged += counts.should_log(3146081) ? 1 : 0;
    EXPECT_EQ(logged, 3);
    // Counting goes on past the cap, so the total number of repeats stays known.
    EXPECT_EQ(counts.count(3146081), 10u);
    EXPECT_TRUE(counts.should_log(7));  // another id counts on its own
}

TEST(D3dRules, SampleCountsStepDownByHalves) {
    std::vector<int32_t> asked;
    auto card = [&asked](int32_t most) {
        // The limit is captured by value because card's parameter is gone by the time the probe
        // runs; the list is shared by reference.
        return [&asked, most](int32_t n) {
            asked.push_back(n);
            return n <= most;
        };
    };
    EXPECT_EQ(step_samples(16, card(8)), 8);
    EXPECT_EQ(asked, (std::vector<int32_t>{16, 8}));
    asked.clear();
    EXPECT_EQ(step_samples(8, card(4)), 4);
    EXPECT_EQ(step_samples(6, card(4)), 3);  // 6 fails, then 3
    asked.clear();
    // 1 is the answer without the card being asked, so the halving always ends.
    EXPECT_EQ(step_samples(8, card(1)), 1);
    EXPECT_EQ(asked, (std::vector<int32_t>{8, 4, 2}));
    asked.clear();
    EXPECT_EQ(step_samples(1, card(8)), 1);
    EXPECT_EQ(step_samples(0, card(8)), 1);
    EXPECT_EQ(step_samples(-3, card(8)), 1);
    EXPECT_TRUE(asked.empty());
}

TEST(D3dRules, AdapterTexts) {
    EXPECT_STREQ(vendor_name(0x10DE), "NVIDIA");
    EXPECT_STREQ(vendor_name(0x1414), "Microsoft");
    EXPECT_STREQ(vendor_name(0x5143), "Qualcomm");
    EXPECT_STREQ(vendor_name(0x1234), "unknown vendor");
    // Four 16-bit parts, highest first: 0x001F is 31, 0x000B is 11, then 1 and 2.
    EXPECT_EQ(driver_version(0x001F000B00010002ull), "31.11.1.2");
    EXPECT_EQ(driver_version(0), "0.0.0.0");

    // Cut before a character that does not fit whole: 126 ASCII bytes then a 3-byte character.
    std::string long_name(126, 'a');
    long_name += "\xE2\x82\xAC";  // U+20AC
    // The whole text is 129 bytes, so a limit of 127 would split the last character and all of it
    // is dropped.
    EXPECT_EQ(cut_utf8(long_name, 127), std::string(126, 'a'));
    EXPECT_EQ(cut_utf8(long_name, 129), long_name);
    EXPECT_EQ(cut_utf8("short", 127), "short");

    std::u16string wide(130, u'\u00E9');  // two bytes each in UTF-8
    std::string name = adapter_name(wide);
    // The 260 bytes are cut to at most 127, and an odd limit cannot end on a two-byte character,
    // which leaves 126.
    EXPECT_EQ(name.size(), 126u);
    // The explicit length keeps the embedded null and the text after it in the input; the name
    // must end at that null.
    EXPECT_EQ(adapter_name(std::u16string(u"llvmpipe\0garbage", 16)), "llvmpipe");
}

// A list is reported when fewer operations finished than it holds, and the next one is
// history[finished]: with 2 of 4 done that is history[2], op 8.
TEST(D3dRules, RemovalReportNamesUnfinishedListsAndThePageFault) {
    const int32_t history[] = {13, 20, 8, 33};
    // Named variables because Breadcrumbs holds a pointer to the finished count.
    const uint32_t all = 4, two = 2, none = 0;
    const Breadcrumbs lists[] = {
        {4, &all, history},   // finished: no line
        {4, &two, history},   // stopped before its third operation
        {4, nullptr, history},  // nothing known done: stopped before the first
        {0, &none, nullptr},  // an empty list never stops
    };
    // A fault address of 0 means no page fault, so no line is written for it.
    EXPECT_EQ(removal_report(lists, 0),
              (std::vector<std::string>{"DRED: command list stopped after 2 of 4 operations; next: op 8",
                                        "DRED: command list stopped after 0 of 4 operations; next: op 13"}));
    EXPECT_EQ(removal_report({}, 0x1234abcd0000ull),
              (std::vector<std::string>{"DRED: page fault at GPU address 0x1234abcd0000"}));
    EXPECT_TRUE(removal_report(std::span(lists, 1), 0).empty());
}

}  // namespace
}  // namespace eng::d3d
