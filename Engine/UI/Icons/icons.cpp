// Icon drawing front end: style resolution, registration and the tessellation cache.
#include "Engine/UI/Icons/icons.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Engine/UI/imgui_compat.h"
#include "Engine/UI/toolkit_state.h"

namespace Tessel {

namespace {

// The icons' part of the current context's toolkit state; null without a context.
ToolkitState::Icons* icon_state() {
    ToolkitState* state = CurrentToolkitState();
    return state ? &state->icons : nullptr;
}

// Replaces the alpha and keeps the other channels. The value is not masked here, so callers must
// pass 0 to 255.
ImU32 WithAlpha(ImU32 color, unsigned alpha) {
    return (color & ~IM_COL32_A_MASK) | (static_cast<ImU32>(alpha) << IM_COL32_A_SHIFT);
}

unsigned AlphaOf(ImU32 color) { return (color >> IM_COL32_A_SHIFT) & 0xFF; }

// Rounds to the nearest step: alpha 200 at factor 0.5 gives 100. The clamp means a factor above 1
// cannot brighten a colour.
ImU32 ScaleAlpha(ImU32 color, float factor) {
    const float a = static_cast<float>(AlphaOf(color)) * std::clamp(factor, 0.0f, 1.0f);
    return WithAlpha(color, static_cast<unsigned>(std::lround(a)));
}

// Pixel-valued key fields: scaled, then rounded by adding 0.5 and truncating.
uint32_t KeyField(float value, float steps) {
    // With steps = 8, a value of 24 becomes 192.5 and is stored as 192. Values closer together
    // than 1/8 can therefore share a key and so share cached geometry.
    const float v = value * steps + 0.5f;
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(v > 0)) return 0;
    // This limit is the largest float below 2^32. Converting anything larger to uint32_t would be
    // undefined behaviour, so such values share one ceiling.
    if (v >= 4294967040.0f) return 0xFFFFFF00u;
    return static_cast<uint32_t>(v);
}

// With y pointing down, a positive angle turns the point clockwise on screen.
ImVec2 Rotate(ImVec2 p, ImVec2 c, float cs, float sn) {
    const float dx = p.x - c.x, dy = p.y - c.y;
    return ImVec2(c.x + dx * cs - dy * sn, c.y + dx * sn + dy * cs);
}

// The map finds entries by hash alone, and two keys may share a hash, so a hit counts only if the
// fields match as well. Colour, position and rotation are not part of the key because they are
// applied when a cached icon is drawn.
bool SameKey(const IconCacheKey& a, const IconCacheKey& b) {
    return a.Id == b.Id && a.Variant == b.Variant && a.Size8 == b.Size8 &&
           a.Stroke16 == b.Stroke16 && a.Fringe64 == b.Fringe64 && a.AaFlags == b.AaFlags;
}

// Releases the recorder on every way out of RenderIcon. Without a context (so without its pool)
// the drawing records into one of its own.
struct RecorderGuard {
    ShapeRecorder* Recorder = AcquireShapeRecorder();
    std::unique_ptr<ShapeRecorder> Own;
    ~RecorderGuard() {
        // A null Own means the recorder came from the pool. If Own is set, the acquisition
        // returned null and there is nothing to give back.
        if (!Own) ReleaseShapeRecorder();
    }
    RecorderGuard() {
        if (!Recorder) {
            Own = std::make_unique<ShapeRecorder>();
            Recorder = Own.get();
        }
    }
    // A copy would release the same pool level a second time.
    RecorderGuard(const RecorderGuard&) = delete;
    RecorderGuard& operator=(const RecorderGuard&) = delete;
};

}  // namespace

// One slot per built-in id, so the names must stand in id order. The array size is fixed by
// IconId_BuiltinCount: one name too many does not compile, but one too few leaves a null pointer
// at the end without an error.
const char* const IconNames[IconId_BuiltinCount] = {
    "People", "Friends", "Backpack", "Cart", "Shield", "HousePlus", "DoorIn", "Crosshair",
    "Person", "Trophy", "Gear", "DoorOut", "Newspaper", "Envelope", "Power", "Question",
    "PersonPlus", "Calendar", "Skull", "Headshot", "KnifeKill", "GrenadeKill", "Explosion", "Fire",
    "Wallbang", "LongShot", "NoScope", "Backstab", "Assist", "Revenge", "FirstBlood", "DoubleKill",
    "Streak", "Damage", "HitMarker", "Armour", "Health", "Ammo", "Rifle", "Smg", "Sniper",
    "Shotgun", "MachineGun", "Pistol", "Knife", "GrenadeItem", "C4", "Rocket", "Helmet", "Vest",
    "Boots", "Gloves", "Mask", "Magazine", "Scope", "Suppressor", "Laser", "Grip", "Kills",
    "Deaths", "Ratio", "Accuracy", "Score", "Medal", "Star", "StarOutline", "Crown", "Chevron",
    "Level", "Graph", "TrendUp", "TrendDown", "Coin", "Cash", "Gem", "PriceTag", "Lock", "Unlock",
    "Crate", "Gift", "Key", "Percent", "Restock", "Timer", "Trash", "Bundle", "Chat", "TeamChat",
    "Mic", "MicMute", "Speaker", "SpeakerMute", "AddFriend", "RemoveFriend", "Block", "Report",
    "Online", "Offline", "Map", "ModeTdm", "ModeFfa", "ModeBomb", "Flag", "Players", "Private",
    "Host", "Ready", "Spectate", "Bomb", "Defuse", "Round", "Clock", "Check", "Cross", "Plus",
    "Minus", "ChevronLeft", "ChevronRight", "ChevronUp", "ChevronDown", "ArrowLeft", "ArrowRight",
    "Close", "Menu", "More", "Info", "Warning", "Refresh", "Search", "Filter", "Sort", "Eye",
    "EyeOff", "Volume", "Brightness", "Fullscreen", "Keyboard", "Mouse", "Monitor", "Ping", "Save",
    "Folder", "Edit", "Copy", "Play", "Pause", "Stop", "SkipBack", "SkipForward", "Record",
    "Repeat", "Shuffle", "Undo", "Redo", "Cut", "Clipboard", "Paste", "Link", "Unlink", "ZoomIn",
    "ZoomOut", "Move", "Rotate", "Crop", "Scale", "Pointer", "Ruler", "Magnet", "File", "FileText",
    "FilePlus", "FolderOpen", "Image", "Download", "Upload", "Archive", "Code", "Terminal",
    "Database", "Server", "Package", "Recent", "Table", "Tag", "Hash", "Tree", "Chart", "Home",
    "ArrowUp", "ArrowDown", "ExternalLink", "Sidebar", "Panel", "Columns", "Grid", "List",
    "Layers", "Maximize", "Restore", "Minimize", "MoreVertical", "DragHandle", "History", "Frame",
    "FrameAll", "Focus", "Bell", "BellOff", "CheckCircle", "XCircle", "AlertCircle", "Help",
    "Loader", "Pin", "Bookmark", "Heart", "Share", "Send", "Inbox", "Sparkle", "Globe", "Cube",
    "Wire", "Road", "Street", "Route", "Zone", "Marker", "Boundary", "Chunk", "Stream", "Texture",
    "Traffic", "Gauge", "Sun", "Moon", "Cloud", "MapPin", "Compass", "Palette", "Brush", "Camera",
    "Bulb", "Bug", "Wrench", "Wifi", "Battery", "Cpu", "Plug", "Music", "Video", "Headphones",
    "Gamepad", "Book", "Sliders", "Flask",
};

// Returns the icon's id, or -1 if nothing was registered. Ids are positions in the list plus
// IconId_FirstRegistered, so registering a known name again replaces its drawing and keeps its id.
// user_data is stored as a plain pointer and handed to every later draw call, so it has to stay
// valid that long.
int RegisterIcon(const char* name, IconDrawFn draw, void* user_data) {
    ToolkitState::Icons* icons = icon_state();
    if (!icons || !name || !name[0] || !draw) return -1;
    ImVector<RegisteredIcon>& registered = icons->registered;
    RegisteredIcon entry;
    // Keeps one byte back for the terminator. Names are compared after this cut, so two long names
    // that agree up to it count as the same icon.
    size_t n = std::min(std::strlen(name), sizeof(entry.Name) - 1);
    // Never leave half a UTF-8 character at the cut.
    if (n < std::strlen(name))
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    // Backing up over continuation bytes can consume the whole name if it holds nothing else.
    if (n == 0) return -1;
    std::memcpy(entry.Name, name, n);
    entry.Draw = draw;
    entry.UserData = user_data;
    for (int i = 0; i < registered.Size; ++i) {
        if (std::strcmp(registered[i].Name, entry.Name) == 0) {
            registered[i] = entry;
            FlushIconCache();  // the old drawing may be cached under this id
            return IconId_FirstRegistered + i;
        }
    }
    // No flush is needed here: DrawIcon rejects ids that do not exist yet, so nothing can be
    // cached under the new one.
    registered.push_back(entry);
    return IconId_FirstRegistered + registered.Size - 1;
}

// The pointer leads into the registration list. A later RegisterIcon may move that list, so use
// the result at once and do not store it.
const RegisteredIcon* GetRegisteredIcon(int id) {
    const ToolkitState::Icons* icons = icon_state();
    const int slot = id - IconId_FirstRegistered;
    if (!icons || id < IconId_FirstRegistered || slot >= icons->registered.Size) return nullptr;
    return &icons->registered[slot];
}

// A null draw removes the override and brings the built-in drawing back. Only built-in ids are
// accepted; a registered icon is replaced by registering its name again. The flush is needed in
// both directions, since geometry of the previous drawing may be cached under this id.
bool SetIconOverride(int id, IconDrawFn draw, void* user_data) {
    ToolkitState::Icons* icons = icon_state();
    if (!icons || id < 0 || id >= IconId_BuiltinCount) return false;
    icons->overrides[id].Draw = draw;
    icons->overrides[id].UserData = draw ? user_data : nullptr;
    FlushIconCache();
    return true;
}

// Switching the cache off keeps its entries, and they are used again once it is switched on. They
// cannot go stale meanwhile, because overrides and re-registrations flush whether or not the cache
// is enabled.
void SetIconCacheEnabled(bool enabled) {
    if (ToolkitState::Icons* icons = icon_state()) icons->cache_enabled = enabled;
}

bool IsIconCacheEnabled() {
    const ToolkitState::Icons* icons = icon_state();
    return icons && icons->cache_enabled;
}

bool IconExists(int id) {
    if (id >= 0 && id < IconId_BuiltinCount) return true;
    const RegisteredIcon* icon = GetRegisteredIcon(id);
    return icon && icon->Name[0] != 0;
}

IconColors ResolveIconColors(const IconStyle& style) {
    IconColors out;
    // A colour of 0 means "not set" and takes the theme's text colour, so ImGui needs a current
    // context in that case.
    const ImU32 primary = style.Color ? style.Color : ImGui::GetColorU32(ImGuiCol_Text, 1.0f);
    ImU32 secondary = style.SecondaryColor;
    if (!secondary) {
        // Outline and duotone use a faint copy of the primary: alpha 255 gives 0.28 x 255 = 71.4,
        // stored as 71. The other variants use the window background at the primary's alpha, so
        // details stand out against the primary body like cut-outs.
        if (style.Variant != IconVariant_Outline && style.Variant != IconVariant_Duotone)
            secondary = WithAlpha(ImGui::GetColorU32(ImGuiCol_WindowBg, 1.0f), AlphaOf(primary));
        else
            secondary = WithAlpha(primary, static_cast<unsigned>(
                                               std::lround(0.28f * static_cast<float>(AlphaOf(primary)))));
    }
    // Opacity is applied last, once to each colour. Scaling the primary before deriving the
    // secondary from it would fade the secondary twice.
    out.Primary = ScaleAlpha(primary, style.Opacity);
    out.Secondary = ScaleAlpha(secondary, style.Opacity);
    out.Variant = style.Variant;
    out.Progress = std::clamp(style.Progress, 0.0f, 1.0f);
    return out;
}

// Records the icon's shapes, turns the recorded points if asked to, and only then lets Render put
// them on the draw list. Nothing reaches the list before that last step, so the drawing callbacks
// can work in an unrotated box.
void RenderIcon(ImDrawList* draw_list, const IconRenderParams& params, const IconColors& colors) {
    if (!draw_list) return;
    RecorderGuard guard;
    ShapeRecorder& rec = *guard.Recorder;

    IconPainter painter;
    painter.DrawList = draw_list;
    // Top left corner of the box, placed so that the design centre (12, 12) lands on Center. At
    // size 48 the scale is 2, and 12 x 2 is exactly the half size subtracted here.
    painter.Origin = ImVec2(params.Center.x - params.Size * 0.5f, params.Center.y - params.Size * 0.5f);
    painter.Scale = params.Size / 24.0f;
    painter.Stroke.Color = colors.Primary;
    painter.Stroke.Width = params.StrokeWidth;
    painter.Stroke.Cap = LineCap_Round;
    painter.Stroke.Join = LineJoin_Round;
    painter.Stroke.MiterLimit = 4.0f;
    painter.Stroke.EndColor = 0;
    // Strokes are recorded at full length. Partial progress is left to Render, which reads it from
    // the colours.
    painter.Stroke.TrimStart = 0.0f;
    painter.Stroke.TrimEnd = 1.0f;
    painter.Recorder = &rec;

    const float half = params.Size * 0.5f;
    const ToolkitState::Icons* icons = icon_state();
    // A morph takes precedence over Id. After that come an override, the built-in drawing and a
    // registered icon; an id that fits none of these records nothing.
    if (params.MorphKind >= 0) {
        DrawIconMorph(painter, params.MorphKind, params.MorphProgress);
    } else if (params.Id >= 0 && params.Id < IconId_BuiltinCount) {
        const IconOverrideEntry* o = icons ? &icons->overrides[params.Id] : nullptr;
        if (o && o->Draw)
            o->Draw(painter, o->UserData, half, painter.Scale);
        else
            DrawBuiltinIcon(painter, params.Id);
    } else if (const RegisteredIcon* icon = GetRegisteredIcon(params.Id)) {
        if (icon->Draw) icon->Draw(painter, icon->UserData, half, painter.Scale);
    }

    if (params.Rotation != 0.0f) {
        const float cs = std::cos(params.Rotation), sn = std::sin(params.Rotation);
        for (ImVec2& p : rec.Points) p = Rotate(p, params.Center, cs, sn);
        // The stored bounds still describe the unrotated points, so they are recomputed after all
        // points have moved.
        for (RecordedShape& s : rec.Shapes) rec.ComputeBounds(s);
    }
    Render(draw_list, rec, colors);
}

// The cache owns its entries through raw pointers. The map holds only slot numbers and frees
// nothing.
IconCache::~IconCache() {
    for (IconCacheEntry* e : Entries) delete e;
    Entries.clear();
}

// Unlike the other functions here this one has no fallback without a context, so callers must make
// sure one is current.
IconCache& GetIconCache() {
    ToolkitState::Icons* icons = icon_state();
    IM_ASSERT(icons && "the icon cache belongs to a context: none is current");
    return icons->cache;
}

// The map stores positions in Entries, so both are cleared together; a slot left behind would
// later lead to a different entry. Pointers to entries are dangling after this call.
void FlushIconCache() {
    ToolkitState::Icons* icons = icon_state();
    if (!icons) return;
    IconCache& cache = icons->cache;
    for (IconCacheEntry* e : cache.Entries) delete e;
    cache.Entries.clear();
    cache.Map.Clear();
}

// FNV-1a over the 24 bytes of the six fields. They are hashed one by one rather than as raw struct
// memory, so padding cannot influence the result.
uint32_t HashIconKey(const IconCacheKey& key) {
    const uint32_t fields[6] = {key.Id, key.Variant, key.Size8, key.Stroke16, key.Fringe64, key.AaFlags};
    uint32_t h = 0x811C9DC5u;
    for (uint32_t f : fields) {
        for (int b = 0; b < 4; ++b) {  // little-endian byte order, whatever the host
            h ^= (f >> (8 * b)) & 0xFFu;
            h *= 16777619u;
        }
    }
    // Keeps 0 out of the hash values by mapping it to 1.
    return h ? h : 1u;
}

// Copies the vertices and indices added since first_vertex and first_index into a new entry,
// relative to center. The caller must have drawn in the two marker colours and without rotation,
// because roles are read from the colours and rotation is added when the entry is drawn.
void StoreCachedIcon(const IconCacheKey& key, const ImDrawList* draw_list, int first_vertex,
                     int first_index, unsigned vertex_offset, ImVec2 center) {
    ToolkitState::Icons* icons = icon_state();
    if (!icons) return;
    IconCache& cache = icons->cache;
    const uint32_t hash = HashIconKey(key);
    // An occupied hash is left alone. If two keys collide, the first keeps its entry and the other
    // icon is tessellated anew on each draw.
    if (cache.Map.GetInt(hash, 0) != 0) return;
    // A full cache is emptied completely instead of evicting single entries, which keeps the slot
    // numbers in the map valid.
    if (cache.Entries.Size >= IconCache::MaxEntries) FlushIconCache();

    const int vcount = draw_list->VtxBuffer.Size - first_vertex;
    const int icount = draw_list->IdxBuffer.Size - first_index;
    if (vcount <= 0 || icount <= 0 || first_vertex < 0 || first_index < 0) return;

    auto* entry = new IconCacheEntry;
    entry->Key = key;
    entry->Positions.resize(vcount);
    entry->Alphas.resize(vcount);
    entry->Roles.resize(vcount);
    for (int i = 0; i < vcount; ++i) {
        const ImDrawVert& v = draw_list->VtxBuffer[first_vertex + i];
        entry->Positions[i] = ImVec2(v.pos.x - center.x, v.pos.y - center.y);
        entry->Alphas[i] = static_cast<unsigned char>(AlphaOf(v.col));
        // The primary marker is white and the secondary black, so the red channel alone tells the
        // roles apart. Alpha is kept separately as the edge's coverage.
        entry->Roles[i] = ((v.col >> IM_COL32_R_SHIFT) & 0xFF) > 127 ? 0 : 1;
    }
    entry->Indices.resize(icount);
    for (int i = 0; i < icount; ++i) {
        // Draw list indices count from the command's vertex offset. With offset 65000, first
        // vertex 65100 and index 105, the result is 5. The signed 64-bit type lets a result below
        // zero be noticed instead of wrapping round.
        const long long rel = static_cast<long long>(draw_list->IdxBuffer[first_index + i]) +
                              vertex_offset - first_vertex;
        // An index outside the copied range refers to a vertex the entry does not hold, so the
        // entry is dropped. It is not in the cache yet and has to be deleted here.
        if (rel < 0 || rel >= vcount) {
            delete entry;
            return;
        }
        entry->Indices[i] = static_cast<int>(rel);
    }
    cache.Entries.push_back(entry);
    // Taken after the push, so slots count from 1 and 0 can mean "not found" in lookups.
    cache.Map.SetInt(hash, cache.Entries.Size);
}

void DrawCachedIcon(ImDrawList* draw_list, const IconCacheEntry& entry, ImVec2 center,
                    float rotation, ImU32 primary, ImU32 secondary) {
    const int vcount = entry.Positions.Size, icount = entry.Indices.Size;
    if (vcount == 0 || icount == 0) return;
    // May start a new draw command with a fresh vertex offset, so the write pointers and the
    // current vertex index must be read after it.
    draw_list->PrimReserve(icount, vcount);
    const ImVec2 uv = eng::imgui_compat::draw_list_white_uv(draw_list);
    const float cs = std::cos(rotation), sn = std::sin(rotation);
    const float pa = static_cast<float>(AlphaOf(primary)) / 255.0f;
    const float sa = static_cast<float>(AlphaOf(secondary)) / 255.0f;
    ImDrawVert* vtx = draw_list->_VtxWritePtr;
    for (int i = 0; i < vcount; ++i) {
        const ImVec2 r = entry.Positions[i];
        vtx[i].pos = rotation != 0.0f ? ImVec2(center.x + r.x * cs - r.y * sn, center.y + r.x * sn + r.y * cs)
                                      : ImVec2(center.x + r.x, center.y + r.y);
        vtx[i].uv = uv;
        const bool second = entry.Roles[i] != 0;
        // Multiplies the colour's alpha by the stored coverage: a primary alpha of 128 on an edge
        // vertex of 128 gives about 0.252, stored as 64.
        const float a = std::clamp((second ? sa : pa) * entry.Alphas[i] / 255.0f, 0.0f, 1.0f);
        vtx[i].col = WithAlpha(second ? secondary : primary, static_cast<unsigned>(std::lround(a * 255.0f)));
    }
    ImDrawIdx* idx = draw_list->_IdxWritePtr;
    const unsigned base = draw_list->_VtxCurrentIdx;
    for (int i = 0; i < icount; ++i) idx[i] = static_cast<ImDrawIdx>(base + static_cast<unsigned>(entry.Indices[i]));
    // The vertices were written directly, so the list's counters are advanced by hand, by exactly
    // the reserved amounts. Otherwise the next primitive would overwrite this icon.
    draw_list->_VtxWritePtr += vcount;
    draw_list->_IdxWritePtr += icount;
    draw_list->_VtxCurrentIdx += static_cast<unsigned>(vcount);
}

void DrawIcon(ImDrawList* draw_list, int id, ImVec2 center, float size, const IconStyle& style) {
    // The negated comparisons also turn away NaN.
    if (!draw_list || !(size > 0) || !(style.Scale > 0) || !(style.Opacity > 0) ||
        !(style.Progress > 0) || !IconExists(id))
        return;
    const IconColors colors = ResolveIconColors(style);
    const float s = size * style.Scale;
    // The default width is 2 units of the 24-unit box. It derives from s, which already includes
    // Scale, while an explicit width still has to be scaled.
    const float w = style.StrokeWidth > 0 ? style.StrokeWidth * style.Scale : s / 12.0f;
    ImVec2 c(center.x + style.Offset.x, center.y + style.Offset.y);
    // Finite inputs can still overflow when multiplied or added, so the results are checked as
    // well.
    if (!std::isfinite(s) || !std::isfinite(w) || !std::isfinite(c.x) || !std::isfinite(c.y)) return;
    if (style.Rotation == 0.0f && style.Scale == 1.0f) {
        // Moves the icon's left edge to a whole pixel: centre 10.3 at size 16 puts it at 2.3,
        // which becomes 2, so the centre moves to 10. Rotated or scaled icons skip this, as
        // rounding would make an animation move in steps.
        c.x = std::floor(c.x - s * 0.5f + 0.5f) + s * 0.5f;
        c.y = std::floor(c.y - s * 0.5f + 0.5f) + s * 0.5f;
    }

    IconRenderParams params;
    params.Id = id;
    params.Center = c;
    params.Size = s;
    params.StrokeWidth = w;

    ToolkitState::Icons* icons = icon_state();
    // These cases bypass the cache: partial progress changes the geometry itself, and a changing
    // scale would add an entry for each size it passes through. Rotation alone stays cacheable
    // because it only moves finished vertices.
    if (!icons || !icons->cache_enabled || colors.Progress < 1.0f || style.Scale != 1.0f) {
        params.Rotation = style.Rotation;
        RenderIcon(draw_list, params, colors);
        return;
    }

    IconCacheKey key;
    key.Id = static_cast<uint32_t>(id);
    key.Variant = colors.Variant;
    key.Size8 = KeyField(s, 8.0f);
    key.Stroke16 = KeyField(w, 16.0f);
    // The fringe width and the antialiasing flags shape the edge vertices, so geometry made under
    // other settings must not be reused.
    key.Fringe64 = KeyField(eng::imgui_compat::draw_list_fringe(draw_list), 64.0f);
    key.AaFlags = (eng::imgui_compat::draw_list_aa_lines(draw_list) ? 1u : 0u) |
                  (eng::imgui_compat::draw_list_aa_fill(draw_list) ? 4u : 0u);
    IconCache& cache = icons->cache;
    const int slot = cache.Map.GetInt(HashIconKey(key), 0);
    if (slot >= 1 && slot <= cache.Entries.Size && SameKey(cache.Entries[slot - 1]->Key, key)) {
        DrawCachedIcon(draw_list, *cache.Entries[slot - 1], c, style.Rotation, colors.Primary,
                       colors.Secondary);
        return;
    }

    // Remembers the ends of the buffers, so that what RenderIcon appends can be found, stored and
    // recoloured below.
    const int cmd0 = draw_list->CmdBuffer.Size;
    const int idx0 = draw_list->IdxBuffer.Size;
    const int vtx0 = draw_list->VtxBuffer.Size;
    const unsigned offset0 = draw_list->_CmdHeader.VtxOffset;
    // Draws with opaque white and black in place of the real colours, so each vertex shows its
    // role in red and its coverage in alpha. Variant and progress stay as resolved.
    IconColors markers = colors;
    markers.Primary = 0xFFFFFFFFu;
    markers.Secondary = 0xFF000000u;
    RenderIcon(draw_list, params, markers);
    // Stores only if the icon stayed in one command with one vertex offset. Otherwise its indices
    // would count from different bases and could not be converted with offset0.
    if (draw_list->CmdBuffer.Size == cmd0 && draw_list->_CmdHeader.VtxOffset == offset0 &&
        draw_list->VtxBuffer.Size > vtx0)
        StoreCachedIcon(key, draw_list, vtx0, idx0, offset0, c);

    const float cs = std::cos(style.Rotation), sn = std::sin(style.Rotation);
    const float pa = static_cast<float>(AlphaOf(colors.Primary)) / 255.0f;
    const float sa = static_cast<float>(AlphaOf(colors.Secondary)) / 255.0f;
    // Turns the marker vertices into the final icon with the same formulas as DrawCachedIcon, so
    // the first draw matches later ones from the cache. This has to follow StoreCachedIcon, which
    // needs the markers and the unrotated positions.
    for (int i = vtx0; i < draw_list->VtxBuffer.Size; ++i) {
        ImDrawVert& v = draw_list->VtxBuffer[i];
        const bool first = ((v.col >> IM_COL32_R_SHIFT) & 0xFF) > 127;
        const float a = std::clamp((first ? pa : sa) * static_cast<float>(AlphaOf(v.col)) / 255.0f, 0.0f, 1.0f);
        v.col = WithAlpha(first ? colors.Primary : colors.Secondary,
                          static_cast<unsigned>(std::lround(a * 255.0f)));
        if (style.Rotation != 0.0f) v.pos = Rotate(v.pos, c, cs, sn);
    }
}

// Shorthand that leaves the rest of the style at its defaults. A colour of 0 still means the text
// colour, and a width of 0 or less the default width.
void DrawIconColored(ImDrawList* draw_list, int id, ImVec2 center, float size, ImU32 color,
                     float stroke_width) {
    IconStyle style;
    style.Color = color;
    style.StrokeWidth = stroke_width;
    DrawIcon(draw_list, id, center, size, style);
}

}  // namespace Tessel
