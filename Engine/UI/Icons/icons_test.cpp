// Icons drawn in headless UI frames: every built-in id, the shared drawings, the cache against a
// fresh tessellation, and the front end's refusals and colour defaults.
#include "Engine/UI/Icons/icons.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/UI/Icons/draw_list_probe.h"

namespace Tessel {
namespace {

// The two colours differ in every channel, alpha included (255 against 200), so a replay that kept
// any channel of the stored colour would fail the comparisons below.
constexpr ImU32 kRed = IM_COL32(220, 40, 30, 255);
constexpr ImU32 kBlue = IM_COL32(30, 60, 200, 200);

// A draw list of its own per drawing, so that no test runs into the 16-bit index limit of the
// frame's lists and every vertex read belongs to the drawing under test.
struct OwnList {
    // Built before the constructor body runs and taking the shared data from the current context,
    // so an OwnList can only be made while a test's context exists.
    ImDrawList list{ImGui::GetDrawListSharedData()};
    // The flags are assigned after the reset because _ResetForNewFrame loads the context's initial
    // flags and would overwrite them. The clip rectangle and texture are pushed by hand since no
    // window does it for this list.
    explicit OwnList(bool antialias = true, bool vertex_offset = false) {
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        list.PushTextureID(ImGui::GetIO().Fonts->TexID);
        list.Flags = (antialias ? ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill : 0) |
                     (vertex_offset ? ImDrawListFlags_AllowVtxOffset : 0);
    }
    ~OwnList() { list._ClearFreeMemory(); }
    OwnList(const OwnList&) = delete;
    OwnList& operator=(const OwnList&) = delete;
};

// Each test's own context starts with an empty cache, no registrations and no overrides.
class Icons : public Tessel::testing::HeadlessFrame {};

// Triangles as vertex triples, in drawing order, with their positions relative to `origin`.
struct Mesh {
    std::vector<ImVec2> pos;
    std::vector<ImU32> col;
};

// Flattens every draw command into plain triples: IdxOffset picks the command's slice of indices
// and VtxOffset is added to each index before the vertex is read. Two lists that number or share
// their vertices differently therefore still compare equal, but the order of the triangles counts.
// Subtracting `origin` lets the same icon drawn at two places be compared.
Mesh Triangles(const ImDrawList& l, ImVec2 origin = ImVec2(0, 0)) {
    Mesh m;
    for (int c = 0; c < l.CmdBuffer.Size; ++c) {
        const ImDrawCmd& cmd = l.CmdBuffer[c];
        for (unsigned i = 0; i < cmd.ElemCount; ++i) {
            const ImDrawVert& v = l.VtxBuffer[static_cast<int>(cmd.VtxOffset + l.IdxBuffer[static_cast<int>(cmd.IdxOffset + i)])];
            m.pos.push_back(ImVec2(v.pos.x - origin.x, v.pos.y - origin.y));
            m.col.push_back(v.col);
        }
    }
    return m;
}

::testing::AssertionResult SameMesh(const Mesh& a, const Mesh& b, float tolerance, bool colours = true) {
    // Must come first: the loop indexes both meshes with one counter, and pos and col grow
    // together in Triangles, so equal pos sizes cover the colours too.
    if (a.pos.size() != b.pos.size())
        return ::testing::AssertionFailure() << a.pos.size() << " vs " << b.pos.size() << " indices";
    for (size_t i = 0; i < a.pos.size(); ++i) {
        if (std::fabs(a.pos[i].x - b.pos[i].x) > tolerance || std::fabs(a.pos[i].y - b.pos[i].y) > tolerance)
            return ::testing::AssertionFailure() << "index " << i << ": (" << a.pos[i].x << ", " << a.pos[i].y
                                                 << ") vs (" << b.pos[i].x << ", " << b.pos[i].y << ")";
        // Channels are compared one by one, at shifts 0, 8, 16 and 24, so that a rounding step of
        // 1 is forgiven in each; compared as whole numbers, a step of 1 in the top byte would be a
        // difference of 16777216. With `colours` false the loop body never runs.
        for (int shift = 0; colours && shift < 32; shift += 8) {
            const int ca = static_cast<int>((a.col[i] >> shift) & 0xFF), cb = static_cast<int>((b.col[i] >> shift) & 0xFF);
            if (std::abs(ca - cb) > 1)
                return ::testing::AssertionFailure() << "index " << i << ": colour " << std::hex << a.col[i] << " vs "
                                                     << b.col[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// Fields not set here keep their defaults, so the stroke width stays 0 and follows the size: 32
// pixels gives 32 / 12, about 2.67.
IconStyle Styled(ImU32 color, unsigned variant, float rotation = 0) {
    IconStyle s;
    s.Color = color;
    s.Variant = variant;
    s.Rotation = rotation;
    return s;
}

TEST_F(Icons, EveryIdDrawsFiniteGeometryInsideItsBox) {
    struct Case {
        float size;
        unsigned variant;
        bool antialias;
    };
    // All three variants run with anti-aliasing; the outline and solid ones run without it too,
    // where the allowance around the box shrinks from a pixel to rounding error.
    const Case cases[] = {{16, 0, true}, {24, 1, true}, {64, 2, true}, {24, 2, false}, {40, 0, false}};
    for (const Case& c : cases) {
        for (int id = 0; id < IconId_BuiltinCount; ++id) {
            SCOPED_TRACE(std::string(IconNames[id]) + " at " + std::to_string(c.size) + " px, variant " +
                         std::to_string(c.variant));
            // A fresh list per icon keeps the bounds check below to this icon's vertices. At 16
            // pixels with anti-aliasing the limit is 8 + 1 = 9, so x and y must lie in 91..109.
            OwnList l(c.antialias);
            const ImVec2 centre(100, 100);
            DrawIcon(&l.list, id, centre, c.size, Styled(kRed, c.variant));
            ASSERT_GT(l.list.IdxBuffer.Size, 0);
            EXPECT_EQ(l.list.IdxBuffer.Size % 3, 0);
            // The box, plus the anti-aliasing fringe.
            const float half = c.size * 0.5f + (c.antialias ? 1.0f : 0.01f);
            for (const ImDrawVert& v : l.list.VtxBuffer) {
                ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
                ASSERT_LE(std::fabs(v.pos.x - centre.x), half) << v.pos.x;
                ASSERT_LE(std::fabs(v.pos.y - centre.y), half) << v.pos.y;
            }
            // Raw indices can be checked against the whole vertex buffer because this list does
            // not allow vertex offsets, so every command counts from vertex 0.
            for (const ImDrawIdx i : l.list.IdxBuffer) ASSERT_LT(static_cast<int>(i), l.list.VtxBuffer.Size);
        }
    }
}

TEST_F(Icons, IdsSharingADrawingDrawTheSameGeometry) {
    const std::pair<int, int> pairs[] = {
        {IconId_People, IconId_Players},     {IconId_Skull, IconId_Kills},       {IconId_KnifeKill, IconId_Knife},
        {IconId_GrenadeKill, IconId_GrenadeItem}, {IconId_Score, IconId_Star},  {IconId_PersonPlus, IconId_AddFriend},
        {IconId_Lock, IconId_Private},       {IconId_Crown, IconId_Host},        {IconId_ModeBomb, IconId_Bomb},
        {IconId_Timer, IconId_Clock},        {IconId_Cross, IconId_Close},       {IconId_Spectate, IconId_Eye},
        {IconId_Speaker, IconId_Volume},     {IconId_Ready, IconId_CheckCircle}, {IconId_Question, IconId_Help},
    };
    // With the cache off both sides are tessellated on the spot, so the zero tolerance below
    // compares the drawings themselves.
    SetIconCacheEnabled(false);
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(std::string(IconNames[a]) + " / " + IconNames[b]);
        OwnList la, lb;
        DrawIcon(&la.list, a, ImVec2(50, 50), 32, Styled(kRed, 2));
        DrawIcon(&lb.list, b, ImVec2(50, 50), 32, Styled(kRed, 2));
        EXPECT_TRUE(SameMesh(Triangles(la.list), Triangles(lb.list), 0));
    }
    // And the drawings are otherwise distinct: 241 of them.
    std::vector<Mesh> meshes;
    // 256 ids less one for each of the 15 pairs above leaves 241. Making two more ids share a
    // drawing, or giving a shared one its own, changes both the table and this number.
    int distinct = 0;
    for (int id = 0; id < IconId_BuiltinCount; ++id) {
        OwnList l;
        DrawIcon(&l.list, id, ImVec2(50, 50), 32, Styled(kRed, 0));
        Mesh m = Triangles(l.list);
        bool seen = false;
        // Once a match is found the `||` skips the remaining comparisons. Only unseen meshes are
        // kept, so each drawing is counted at its first id.
        for (const Mesh& other : meshes) seen = seen || SameMesh(m, other, 0);
        if (!seen) {
            ++distinct;
            meshes.push_back(std::move(m));
        }
    }
    EXPECT_EQ(distinct, 241);
}

// The cached replay against a fresh tessellation with the cache off, at another place, in other
// colours, for every id and variant.
TEST_F(Icons, CacheReplaysWhatAFreshDrawMakes) {
    for (const float size : {16.0f, 24.0f, 48.0f}) {
        // Without the flush the three sizes would add up to 2304 keys; the 2049th would empty the
        // cache and break the `before + 1` check in the middle of the last size.
        FlushIconCache();  // 768 keys a size: keep clear of the 2048-entry flush
        for (unsigned variant = 0; variant < 3; ++variant) {
            for (int id = 0; id < IconId_BuiltinCount; ++id) {
                SCOPED_TRACE(std::string(IconNames[id]) + " at " + std::to_string(size) + ", variant " +
                             std::to_string(variant));
                OwnList first, again, moved, fresh, fresh_first;
                SetIconCacheEnabled(true);
                // Read after the cache is switched back on, since the previous round left it off;
                // the check then holds whatever the switch does to stored entries.
                const int before = GetIconCache().Entries.Size;
                DrawIcon(&first.list, id, ImVec2(40, 40), size, Styled(kRed, variant));
                ASSERT_EQ(GetIconCache().Entries.Size, before + 1);
                // Same key as the draw before, as colour is no part of IconCacheKey, so this must
                // be a hit that takes its colours from the style and not from the red draw that
                // filled the entry.
                DrawIcon(&again.list, id, ImVec2(40, 40), size, Styled(kBlue, variant));
                DrawIcon(&moved.list, id, ImVec2(140, 90), size, Styled(kBlue, variant));
                ASSERT_EQ(GetIconCache().Entries.Size, before + 1);  // hits store nothing
                // The reference meshes have to bypass the cache, or the replay would be compared
                // with itself.
                SetIconCacheEnabled(false);
                DrawIcon(&fresh.list, id, ImVec2(40, 40), size, Styled(kBlue, variant));
                DrawIcon(&fresh_first.list, id, ImVec2(40, 40), size, Styled(kRed, variant));
                // Replayed in other colours it is what a fresh draw in those colours makes.
                ASSERT_TRUE(SameMesh(Triangles(again.list), Triangles(fresh.list), 1e-4f));
                // The storing draw itself ends in its real colours.
                ASSERT_TRUE(SameMesh(Triangles(first.list), Triangles(fresh_first.list), 1e-4f));
                // Elsewhere it is the same mesh moved by whole pixels.
                ASSERT_TRUE(SameMesh(Triangles(moved.list, ImVec2(140, 90)), Triangles(again.list, ImVec2(40, 40)),
                                     1e-4f));
            }
        }
    }
}

// IconCacheKey has no rotation, so a turned icon is replayed from the upright entry and its stored
// points are rotated about the centre.
TEST_F(Icons, CachedAndFreshDrawsAgreeUnderRotation) {
    const int ids[] = {IconId_Shield, IconId_Gear, IconId_Check, IconId_Warning, IconId_Lock, IconId_Explosion};
    for (const int id : ids) {
        SCOPED_TRACE(IconNames[id]);
        OwnList store, cached, fresh;
        SetIconCacheEnabled(true);
        // Stores the upright mesh that the next draw, turned by 0.7 radians, replays.
        DrawIcon(&store.list, id, ImVec2(64, 64), 32, Styled(kRed, 2));
        DrawIcon(&cached.list, id, ImVec2(64, 64), 32, Styled(kBlue, 2, 0.7f));
        SetIconCacheEnabled(false);
        DrawIcon(&fresh.list, id, ImVec2(64, 64), 32, Styled(kBlue, 2, 0.7f));
        // Tessellating rotated points and rotating tessellated ones agree to rounding.
        ASSERT_EQ(cached.list.VtxBuffer.Size, fresh.list.VtxBuffer.Size);
        // Vertices are compared by position in the buffer, which needs both paths to emit them in
        // the same order as well as number; the size check above keeps the indexing in range. The
        // 0.02 pixel allowance is wider than the 1e-4 used without rotation, as the rounding
        // happens at different stages.
        for (int i = 0; i < cached.list.VtxBuffer.Size; ++i) {
            EXPECT_NEAR(cached.list.VtxBuffer[i].pos.x, fresh.list.VtxBuffer[i].pos.x, 0.02f);
            EXPECT_NEAR(cached.list.VtxBuffer[i].pos.y, fresh.list.VtxBuffer[i].pos.y, 0.02f);
        }
    }
}

TEST_F(Icons, WhatBypassesOrFillsTheCache) {
    OwnList l;
    // Progress is missing from the cache key, so a half-drawn icon stored there would later be
    // replayed in place of the complete one.
    IconStyle half = Styled(kRed, 0);
    half.Progress = 0.5f;
    DrawIcon(&l.list, IconId_Check, ImVec2(20, 20), 24, half);
    EXPECT_GT(l.list.VtxBuffer.Size, 0);
    IconStyle scaled = Styled(kRed, 0);
    // A Scale other than 1 has to leave the cache empty too; here the icon comes out at 24 x 1.5 =
    // 36 pixels.
    scaled.Scale = 1.5f;
    DrawIcon(&l.list, IconId_Check, ImVec2(20, 20), 24, scaled);
    EXPECT_EQ(GetIconCache().Entries.Size, 0);

    // Each distinct key adds one entry; the 2049th empties the cache before it is stored.
    for (int i = 0; i < IconCache::MaxEntries; ++i) {
        // The size grows by 1/8 pixel, the smallest step Size8 can tell apart: 8 pixels gives 64,
        // the next 65, and the last, 263.875, gives 2111. That makes 2048 different keys, and a
        // finer step would make some of them collide.
        OwnList k;
        DrawIcon(&k.list, IconId_Minus, ImVec2(30, 30), 8.0f + static_cast<float>(i) / 8.0f, Styled(kRed, 0));
    }
    EXPECT_EQ(GetIconCache().Entries.Size, IconCache::MaxEntries);
    OwnList last;
    DrawIcon(&last.list, IconId_Plus, ImVec2(30, 30), 24, Styled(kRed, 0));
    EXPECT_EQ(GetIconCache().Entries.Size, 1);
}

TEST_F(Icons, AnIconThatOpensANewDrawCommandIsDrawnButNotCached) {
    OwnList l(true, true);
    // Nearly fill the 16-bit index space, so that the icon's vertices need a new command.
    l.list.PrimReserve(3, 65500);
    // The reserved vertices must really be written, because writing is what advances the list's
    // running vertex index. At 65500 only 36 are left below 65536, and the vertex offset flag lets
    // the list open a new command when the icon does not fit.
    for (int i = 0; i < 65500; ++i) l.list.PrimWriteVtx(ImVec2(0, 0), ImVec2(0, 0), 0);
    // Fills the three reserved index slots with a triangle of no area.
    for (int i = 0; i < 3; ++i) l.list.PrimWriteIdx(0);
    const int vertices = l.list.VtxBuffer.Size;
    DrawIcon(&l.list, IconId_Gear, ImVec2(40, 40), 48, Styled(kRed, 2));
    EXPECT_GT(l.list.VtxBuffer.Size, vertices);
    EXPECT_GT(l.list.CmdBuffer.Size, 1);
    // An entry's indices count from one first vertex, which geometry that moved to a new vertex
    // offset does not share with the command it started in.
    EXPECT_EQ(GetIconCache().Entries.Size, 0);
}

TEST_F(Icons, RefusedDrawsLeaveTheListAlone) {
    struct Case {
        const char* what;
        int id;
        float size;
        IconStyle style;
    };
    IconStyle ok = Styled(kRed, 0);
    // Each copy breaks exactly one field, so a failure points to the check for that field.
    IconStyle no_scale = ok, no_opacity = ok, no_progress = ok;
    no_scale.Scale = 0;
    no_opacity.Opacity = 0;
    no_progress.Progress = 0;
    // Id 1023 lies in the gap between the built-in ids and the registered ones. The NaN case needs
    // care in the size check: `size <= 0` is false for NaN, so only a condition written the other
    // way round, such as `!(size > 0)`, turns it away.
    const Case cases[] = {
        {"negative id", -1, 24, ok},         {"id 256", 256, 24, ok},       {"id 1023", 1023, 24, ok},
        {"1024, nothing registered", 1024, 24, ok}, {"size 0", IconId_Check, 0, ok},
        {"NaN size", IconId_Check, std::nanf(""), ok}, {"scale 0", IconId_Check, 24, no_scale},
        {"opacity 0", IconId_Check, 24, no_opacity}, {"progress 0", IconId_Check, 24, no_progress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnList l;
        DrawIcon(&l.list, c.id, ImVec2(40, 40), c.size, c.style);
        EXPECT_EQ(l.list.VtxBuffer.Size, 0);
        EXPECT_EQ(l.list.IdxBuffer.Size, 0);
    }
    // Nothing to compare here: the call only has to return without touching the null list.
    DrawIcon(nullptr, IconId_Check, ImVec2(40, 40), 24, ok);
    EXPECT_FALSE(IconExists(-5));
    EXPECT_FALSE(IconExists(300));
    EXPECT_FALSE(IconExists(1024));
    EXPECT_TRUE(IconExists(0));
    EXPECT_TRUE(IconExists(255));
}

TEST_F(Icons, ColoursResolveFromTheStyleAndTheTheme) {
    ImGuiStyle& st = ImGui::GetStyle();
    // Yellow text and a half-transparent blue window background cannot be mistaken for each other
    // or for the colours passed in, so each result shows where it came from.
    st.Colors[ImGuiCol_Text] = ImVec4(1, 1, 0, 1);
    st.Colors[ImGuiCol_WindowBg] = ImVec4(0, 0, 1, 0.5f);

    // Colour 0 falls back to the text colour. The secondary keeps that colour at reduced alpha:
    // 255 x 0.28 = 71.4, stored as 71.
    IconStyle text;
    IconColors c = ResolveIconColors(text);
    EXPECT_EQ(c.Primary, IM_COL32(255, 255, 0, 255));
    EXPECT_EQ(c.Secondary, IM_COL32(255, 255, 0, 71));  // 0.28 of the primary alpha

    // Primary alpha is 200 x 0.5 = 100. The solid variant's secondary takes only the colour of the
    // window background; the background's own alpha of 0.5 plays no part, or the result would be
    // nearer 50 than 100.
    IconStyle solid = Styled(IM_COL32(10, 20, 30, 200), 2);
    solid.Opacity = 0.5f;
    c = ResolveIconColors(solid);
    EXPECT_EQ(c.Primary, IM_COL32(10, 20, 30, 100));
    EXPECT_EQ(c.Secondary, IM_COL32(0, 0, 255, 100));  // window background, primary's alpha, then opacity

    // A secondary colour that is set is used as it stands, even at alpha 4, and a progress of 7 is
    // clamped to 1.
    IconStyle given = Styled(kRed, 1);
    given.SecondaryColor = IM_COL32(1, 2, 3, 4);
    given.Progress = 7;
    c = ResolveIconColors(given);
    EXPECT_EQ(c.Secondary, IM_COL32(1, 2, 3, 4));
    EXPECT_EQ(c.Progress, 1.0f);
    EXPECT_EQ(c.Variant, 1u);

    // The solid shield: a primary silhouette with its star in the secondary colour.
    OwnList l(false);
    IconStyle shield = Styled(kRed, 2);
    shield.SecondaryColor = kBlue;
    DrawIcon(&l.list, IconId_Shield, ImVec2(50, 50), 48, shield);
    int red = 0, blue = 0;
    // The mask drops the alpha byte, so vertices are sorted by colour alone; each comparison adds
    // 0 or 1 to its count.
    for (const ImDrawVert& v : l.list.VtxBuffer) {
        red += (v.col & 0xFFFFFF) == (kRed & 0xFFFFFF);
        blue += (v.col & 0xFFFFFF) == (kBlue & 0xFFFFFF);
    }
    EXPECT_GT(red, 0);
    EXPECT_GT(blue, 0);
}

// `user` points at the test's call counter, which must outlive every draw that can reach this
// callback. The scale check ties the two arguments together over a 24-unit design square: at 24
// pixels half_size is 12 and scale is 1.
void DrawRing(IconPainter& painter, void* user, float half_size, float scale) {
    ++*static_cast<int*>(user);
    EXPECT_GT(half_size, 0);
    EXPECT_FLOAT_EQ(scale, half_size * 2 / 24);
    painter.Ellipse(12, 12, 8, 8);
}

TEST_F(Icons, RegisteredIconsAndOverridesDrawThroughTheirCallbacks) {
    int calls = 0;
    // Refused registrations must not use up an id, which is why the first accepted one below still
    // gets 1024.
    EXPECT_EQ(RegisterIcon("", DrawRing, &calls), -1);
    EXPECT_EQ(RegisterIcon("ring", nullptr, &calls), -1);
    const int id = RegisterIcon("ring", DrawRing, &calls);
    ASSERT_EQ(id, IconId_FirstRegistered);
    EXPECT_TRUE(IconExists(id));
    EXPECT_FALSE(IconExists(id + 1));
    EXPECT_EQ(RegisterIcon("ring", DrawRing, &calls), id);  // same name, same id

    OwnList l;
    DrawIcon(&l.list, id, ImVec2(40, 40), 24, Styled(kRed, 0));
    EXPECT_EQ(calls, 1);
    EXPECT_GT(l.list.VtxBuffer.Size, 0);

    // A long name is cut without splitting a character: 47 bytes hold 23 two-byte characters.
    std::string long_name;
    // 30 characters of two bytes make 60 bytes. A plain cut at 47 would keep the first byte of the
    // 24th character without its second, so the name ends after 23 characters, at 46.
    for (int i = 0; i < 30; ++i) long_name += "\xC3\xA9";
    const int long_id = RegisterIcon(long_name.c_str(), DrawRing, &calls);
    // Stops the test on a failed registration before the pointer for that id is dereferenced.
    ASSERT_GE(long_id, IconId_FirstRegistered);
    EXPECT_EQ(std::strlen(GetRegisteredIcon(long_id)->Name), 46u);

    // An override replaces a built-in drawing, and the cache forgets the old one.
    OwnList before;
    // Puts the original drawing into the cache first; if the override left that entry in place,
    // the later draw would replay it under the same key.
    DrawIcon(&before.list, IconId_Check, ImVec2(40, 40), 24, Styled(kRed, 0));
    EXPECT_FALSE(SetIconOverride(256, DrawRing, &calls));
    ASSERT_TRUE(SetIconOverride(IconId_Check, DrawRing, &calls));
    OwnList ring, after;
    DrawIcon(&after.list, IconId_Check, ImVec2(40, 40), 24, Styled(kRed, 0));
    // The registered icon uses the same callback at the same place, size and style, so it must
    // match the override exactly, with no tolerance.
    DrawIcon(&ring.list, id, ImVec2(40, 40), 24, Styled(kRed, 0));
    EXPECT_TRUE(SameMesh(Triangles(after.list), Triangles(ring.list), 0));
    EXPECT_FALSE(SameMesh(Triangles(after.list), Triangles(before.list), 0));
}

TEST_F(Icons, MorphsMeetTheIconsTheyJoin) {
    struct Case {
        int kind, from, to;
    };
    const Case cases[] = {
        {IconMorph_MenuClose, IconId_Menu, IconId_Close},
        {IconMorph_PlayPause, IconId_Play, IconId_Pause},
        {IconMorph_PlusMinus, IconId_Plus, IconId_Minus},
        {IconMorph_ChevronRightDown, IconId_ChevronRight, IconId_ChevronDown},
        {IconMorph_ArrowLeftRight, IconId_ArrowLeft, IconId_ArrowRight},
        {IconMorph_LockUnlock, IconId_Lock, IconId_Unlock},
    };
    // Compared by the area the drawings cover, which does not depend on the order of strokes.
    auto area = [](const ImDrawList& l) {
        // Sums half the absolute cross product of each triangle's edges; the absolute value keeps
        // triangles of opposite winding from cancelling out. Overlapping triangles count twice, in
        // the morph and the icon alike. Indices are used without a vertex offset, which holds for
        // the lists passed in because they do not allow one.
        float sum = 0;
        for (int i = 0; i + 2 < l.IdxBuffer.Size; i += 3) {
            const ImVec2 a = l.VtxBuffer[l.IdxBuffer[i]].pos, b = l.VtxBuffer[l.IdxBuffer[i + 1]].pos,
                         c = l.VtxBuffer[l.IdxBuffer[i + 2]].pos;
            sum += 0.5f * std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
        }
        return sum;
    };
    IconColors colours;
    colours.Primary = kRed;
    for (const Case& c : cases) {
        for (const float t : {0.0f, 1.0f}) {
            SCOPED_TRACE(std::to_string(c.kind) + " at " + std::to_string(t));
            // Anti-aliasing is off so that fringe triangles do not add to the area.
            OwnList morph(false), icon(false);
            IconRenderParams params;
            params.Center = ImVec2(50, 50);
            params.Size = 48;
            // 48 / 12 = 4, the width an unset stroke stands for at this size; RenderIcon is given
            // it directly because no IconStyle is resolved here.
            params.StrokeWidth = 4;
            params.MorphKind = c.kind;
            params.MorphProgress = t;
            RenderIcon(&morph.list, params, colours);
            // -1 turns the morph off, so the same parameters now draw the plain icon named by Id:
            // the starting icon for t = 0, the final one for t = 1.
            params.MorphKind = -1;
            params.Id = t == 0 ? c.from : c.to;
            RenderIcon(&icon.list, params, colours);
            // The allowance is 3% of the icon's own area, so that thin and heavy icons are held to
            // the same relative accuracy.
            EXPECT_NEAR(area(morph.list), area(icon.list), 0.03f * area(icon.list));
        }
    }
}

}  // namespace
}  // namespace Tessel
