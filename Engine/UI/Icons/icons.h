#pragma once
// Vector icons: 256 built-in ids plus registered ones from 1024, drawn centred on a point at any
// pixel size in the outline, duotone or solid variant. Tessellated geometry is cached per id,
// variant, size, stroke width and anti-aliasing, with colours stored as roles, so a repeat draw
// is a copy with a recolour.
#include <imgui.h>

#include <cstdint>

#include "Engine/UI/Icons/icon_painter.h"
#include "Engine/UI/Icons/shape_recorder.h"

namespace Tessel {

enum IconId : int {
    IconId_People = 0,
    IconId_Friends = 1,
    IconId_Backpack = 2,
    IconId_Cart = 3,
    IconId_Shield = 4,
    IconId_HousePlus = 5,
    IconId_DoorIn = 6,
    IconId_Crosshair = 7,
    IconId_Person = 8,
    IconId_Trophy = 9,
    IconId_Gear = 10,
    IconId_DoorOut = 11,
    IconId_Newspaper = 12,
    IconId_Envelope = 13,
    IconId_Power = 14,
    IconId_Question = 15,
    IconId_PersonPlus = 16,
    IconId_Calendar = 17,
    IconId_Skull = 18,
    IconId_Headshot = 19,
    IconId_KnifeKill = 20,
    IconId_GrenadeKill = 21,
    IconId_Explosion = 22,
    IconId_Fire = 23,
    IconId_Wallbang = 24,
    IconId_LongShot = 25,
    IconId_NoScope = 26,
    IconId_Backstab = 27,
    IconId_Assist = 28,
    IconId_Revenge = 29,
    IconId_FirstBlood = 30,
    IconId_DoubleKill = 31,
    IconId_Streak = 32,
    IconId_Damage = 33,
    IconId_HitMarker = 34,
    IconId_Armour = 35,
    IconId_Health = 36,
    IconId_Ammo = 37,
    IconId_Rifle = 38,
    IconId_Smg = 39,
    IconId_Sniper = 40,
    IconId_Shotgun = 41,
    IconId_MachineGun = 42,
    IconId_Pistol = 43,
    IconId_Knife = 44,
    IconId_GrenadeItem = 45,
    IconId_C4 = 46,
    IconId_Rocket = 47,
    IconId_Helmet = 48,
    IconId_Vest = 49,
    IconId_Boots = 50,
    IconId_Gloves = 51,
    IconId_Mask = 52,
    IconId_Magazine = 53,
    IconId_Scope = 54,
    IconId_Suppressor = 55,
    IconId_Laser = 56,
    IconId_Grip = 57,
    IconId_Kills = 58,
    IconId_Deaths = 59,
    IconId_Ratio = 60,
    IconId_Accuracy = 61,
    IconId_Score = 62,
    IconId_Medal = 63,
    IconId_Star = 64,
    IconId_StarOutline = 65,
    IconId_Crown = 66,
    IconId_Chevron = 67,
    IconId_Level = 68,
    IconId_Graph = 69,
    IconId_TrendUp = 70,
    IconId_TrendDown = 71,
    IconId_Coin = 72,
    IconId_Cash = 73,
    IconId_Gem = 74,
    IconId_PriceTag = 75,
    IconId_Lock = 76,
    IconId_Unlock = 77,
    IconId_Crate = 78,
    IconId_Gift = 79,
    IconId_Key = 80,
    IconId_Percent = 81,
    IconId_Restock = 82,
    IconId_Timer = 83,
    IconId_Trash = 84,
    IconId_Bundle = 85,
    IconId_Chat = 86,
    IconId_TeamChat = 87,
    IconId_Mic = 88,
    IconId_MicMute = 89,
    IconId_Speaker = 90,
    IconId_SpeakerMute = 91,
    IconId_AddFriend = 92,
    IconId_RemoveFriend = 93,
    IconId_Block = 94,
    IconId_Report = 95,
    IconId_Online = 96,
    IconId_Offline = 97,
    IconId_Map = 98,
    IconId_ModeTdm = 99,
    IconId_ModeFfa = 100,
    IconId_ModeBomb = 101,
    IconId_Flag = 102,
    IconId_Players = 103,
    IconId_Private = 104,
    IconId_Host = 105,
    IconId_Ready = 106,
    IconId_Spectate = 107,
    IconId_Bomb = 108,
    IconId_Defuse = 109,
    IconId_Round = 110,
    IconId_Clock = 111,
    IconId_Check = 112,
    IconId_Cross = 113,
    IconId_Plus = 114,
    IconId_Minus = 115,
    IconId_ChevronLeft = 116,
    IconId_ChevronRight = 117,
    IconId_ChevronUp = 118,
    IconId_ChevronDown = 119,
    IconId_ArrowLeft = 120,
    IconId_ArrowRight = 121,
    IconId_Close = 122,
    IconId_Menu = 123,
    IconId_More = 124,
    IconId_Info = 125,
    IconId_Warning = 126,
    IconId_Refresh = 127,
    IconId_Search = 128,
    IconId_Filter = 129,
    IconId_Sort = 130,
    IconId_Eye = 131,
    IconId_EyeOff = 132,
    IconId_Volume = 133,
    IconId_Brightness = 134,
    IconId_Fullscreen = 135,
    IconId_Keyboard = 136,
    IconId_Mouse = 137,
    IconId_Monitor = 138,
    IconId_Ping = 139,
    IconId_Save = 140,
    IconId_Folder = 141,
    IconId_Edit = 142,
    IconId_Copy = 143,
    IconId_Play = 144,
    IconId_Pause = 145,
    IconId_Stop = 146,
    IconId_SkipBack = 147,
    IconId_SkipForward = 148,
    IconId_Record = 149,
    IconId_Repeat = 150,
    IconId_Shuffle = 151,
    IconId_Undo = 152,
    IconId_Redo = 153,
    IconId_Cut = 154,
    IconId_Clipboard = 155,
    IconId_Paste = 156,
    IconId_Link = 157,
    IconId_Unlink = 158,
    IconId_ZoomIn = 159,
    IconId_ZoomOut = 160,
    IconId_Move = 161,
    IconId_Rotate = 162,
    IconId_Crop = 163,
    IconId_Scale = 164,
    IconId_Pointer = 165,
    IconId_Ruler = 166,
    IconId_Magnet = 167,
    IconId_File = 168,
    IconId_FileText = 169,
    IconId_FilePlus = 170,
    IconId_FolderOpen = 171,
    IconId_Image = 172,
    IconId_Download = 173,
    IconId_Upload = 174,
    IconId_Archive = 175,
    IconId_Code = 176,
    IconId_Terminal = 177,
    IconId_Database = 178,
    IconId_Server = 179,
    IconId_Package = 180,
    IconId_Recent = 181,
    IconId_Table = 182,
    IconId_Tag = 183,
    IconId_Hash = 184,
    IconId_Tree = 185,
    IconId_Chart = 186,
    IconId_Home = 187,
    IconId_ArrowUp = 188,
    IconId_ArrowDown = 189,
    IconId_ExternalLink = 190,
    IconId_Sidebar = 191,
    IconId_Panel = 192,
    IconId_Columns = 193,
    IconId_Grid = 194,
    IconId_List = 195,
    IconId_Layers = 196,
    IconId_Maximize = 197,
    IconId_Restore = 198,
    IconId_Minimize = 199,
    IconId_MoreVertical = 200,
    IconId_DragHandle = 201,
    IconId_History = 202,
    IconId_Frame = 203,
    IconId_FrameAll = 204,
    IconId_Focus = 205,
    IconId_Bell = 206,
    IconId_BellOff = 207,
    IconId_CheckCircle = 208,
    IconId_XCircle = 209,
    IconId_AlertCircle = 210,
    IconId_Help = 211,
    IconId_Loader = 212,
    IconId_Pin = 213,
    IconId_Bookmark = 214,
    IconId_Heart = 215,
    IconId_Share = 216,
    IconId_Send = 217,
    IconId_Inbox = 218,
    IconId_Sparkle = 219,
    IconId_Globe = 220,
    IconId_Cube = 221,
    IconId_Wire = 222,
    IconId_Road = 223,
    IconId_Street = 224,
    IconId_Route = 225,
    IconId_Zone = 226,
    IconId_Marker = 227,
    IconId_Boundary = 228,
    IconId_Chunk = 229,
    IconId_Stream = 230,
    IconId_Texture = 231,
    IconId_Traffic = 232,
    IconId_Gauge = 233,
    IconId_Sun = 234,
    IconId_Moon = 235,
    IconId_Cloud = 236,
    IconId_MapPin = 237,
    IconId_Compass = 238,
    IconId_Palette = 239,
    IconId_Brush = 240,
    IconId_Camera = 241,
    IconId_Bulb = 242,
    IconId_Bug = 243,
    IconId_Wrench = 244,
    IconId_Wifi = 245,
    IconId_Battery = 246,
    IconId_Cpu = 247,
    IconId_Plug = 248,
    IconId_Music = 249,
    IconId_Video = 250,
    IconId_Headphones = 251,
    IconId_Gamepad = 252,
    IconId_Book = 253,
    IconId_Sliders = 254,
    IconId_Flask = 255,
    IconId_BuiltinCount = 256,
    IconId_FirstRegistered = 1024,
};

// Names of the built-in ids, in id order.
extern const char* const IconNames[IconId_BuiltinCount];

struct IconStyle {
    ImU32 Color = 0;           // 0: the UI's text colour
    ImU32 SecondaryColor = 0;  // 0: derived from the primary
    float StrokeWidth = 0.0f;  // pixels at scale 1; 0 or less: size / 12
    unsigned Variant = IconVariant_Outline;
    float Progress = 1.0f;  // draw-on progress; 1 complete
    float Rotation = 0.0f;  // radians, clockwise on screen, about the centre
    float Scale = 1.0f;
    ImVec2 Offset = ImVec2(0, 0);
    float Opacity = 1.0f;
};

struct IconRenderParams {
    int Id = 0;
    int MorphKind = -1;  // -1: no morph
    float MorphProgress = 0.0f;
    ImVec2 Center = ImVec2(0, 0);
    float Size = 0.0f;  // pixels, scale applied
    float StrokeWidth = 0.0f;
    float Rotation = 0.0f;
};

// Drawing callback of a registered icon or an override: the painter is set up for the icon;
// half_size is half the icon size in pixels, scale the painter's pixels per design unit.
using IconDrawFn = void (*)(IconPainter& painter, void* user_data, float half_size, float scale);

struct RegisteredIcon {
    char Name[48] = {};  // in use when Name[0] != 0
    IconDrawFn Draw = nullptr;
    void* UserData = nullptr;
};

struct IconOverrideEntry {
    IconDrawFn Draw = nullptr;
    void* UserData = nullptr;
};

// Registrations, replacements, the cache and its switch belong to the current UI context, as
// the library's own state does: a new context starts with none, and without a context there is
// nothing to register into.

// Registers an icon under a non-empty name (cut to 47 bytes at a character boundary); returns its
// id (1024 up), or -1 for an empty name, no callback or no context. A name already registered is
// redrawn by the new callback under its old id.
int RegisterIcon(const char* name, IconDrawFn draw, void* user_data);
// The registration under a registered id, or null.
const RegisteredIcon* GetRegisteredIcon(int id);
// Replaces (or with a null callback restores) a built-in drawing; false for an id outside 0..255.
bool SetIconOverride(int id, IconDrawFn draw, void* user_data);

struct IconCacheKey {
    uint32_t Id = 0;
    uint32_t Variant = 0;
    uint32_t Size8 = 0;     // size x 8
    uint32_t Stroke16 = 0;  // stroke width x 16
    uint32_t Fringe64 = 0;  // draw list fringe scale x 64
    uint32_t AaFlags = 0;   // anti-aliased lines 1, fill 4
};

struct IconCacheEntry {
    IconCacheKey Key;
    ImVector<ImVec2> Positions;  // relative to the icon's centre
    ImVector<unsigned char> Alphas;
    ImVector<unsigned char> Roles;  // 0 primary, 1 secondary
    ImVector<int> Indices;          // relative to the entry's first vertex
};

struct IconCache {
    static constexpr int MaxEntries = 2048;
    ImVector<IconCacheEntry*> Entries;
    ImGuiStorage Map;  // key hash -> 1-based entry index
    ~IconCache();
};

// On in a new context; off, every draw tessellates afresh.
void SetIconCacheEnabled(bool enabled);
bool IsIconCacheEnabled();
// Needs a current context.
IconCache& GetIconCache();

void DrawIcon(ImDrawList* draw_list, int id, ImVec2 center, float size, const IconStyle& style);
void DrawIconColored(ImDrawList* draw_list, int id, ImVec2 center, float size, ImU32 color,
                     float stroke_width = 0.0f);
bool IconExists(int id);
IconColors ResolveIconColors(const IconStyle& style);
void RenderIcon(ImDrawList* draw_list, const IconRenderParams& params, const IconColors& colors);

uint32_t HashIconKey(const IconCacheKey& key);
void StoreCachedIcon(const IconCacheKey& key, const ImDrawList* draw_list, int first_vertex,
                     int first_index, unsigned vertex_offset, ImVec2 center);
void DrawCachedIcon(ImDrawList* draw_list, const IconCacheEntry& entry, ImVec2 center,
                    float rotation, ImU32 primary, ImU32 secondary);
void FlushIconCache();

// Built-in drawings (ids 0..255; anything else draws nothing) and the animated morphs
// (kinds 0..9, progress clamped to 0..1).
enum IconMorph : int {
    IconMorph_MenuClose = 0,
    IconMorph_PlayPause,
    IconMorph_PlusMinus,
    IconMorph_PlusClose,
    IconMorph_ChevronRightDown,
    IconMorph_ArrowLeftRight,
    IconMorph_CheckCross,
    IconMorph_EyeEyeOff,
    IconMorph_LockUnlock,
    IconMorph_MicMicMute,
    IconMorph_Count,
};
void DrawBuiltinIcon(IconPainter& painter, int id);
void DrawIconMorph(IconPainter& painter, int kind, float progress);

}  // namespace Tessel
