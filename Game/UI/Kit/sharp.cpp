/*
 * Draws interface sprites as vector shapes and outlined text, driven by a fixed table that maps a
 * sprite name to a kind, caption, icon and colour. draw_sharp_sprite finds the row, turns the
 * frame number and tint alpha into colours, and branches on the kind, often into sharp_panel for
 * the box and sharp_caption for the label. sharp_caption measures with spaced_text_width and
 * paints with draw_spaced_text, so those two must advance by the same amount per character. The
 * on/off flag sits in the shared kit state and gates draw_sharp_sprite alone. Lengths scale with
 * d, and colours hold alpha in the top byte.
 */
#include "Game/UI/Kit/sharp.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "Engine/UI/Icons/icons.h"
#include "Engine/UI/Icons/stroke.h"
#include "Engine/UI/imgui_compat.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/kit_state.h"
#include "Game/UI/Kit/ui_art.h"

namespace lkv::ui {
namespace {

namespace compat = eng::imgui_compat;
using K = SharpKind;

// Fields run name, kind, caption, alternate caption, icon, colour. A newline in a caption asks for
// two lines, and an icon below zero means no icon. Arrow rows may leave the colour at zero to get
// the default palette, but Section and Badge rows multiply their colour's alpha by the tint, so
// they need a colour with a non-zero top byte or they draw nothing visible.
constexpr SharpSprite kRows[] = {
    {"char_shop_1", K::LobbyButton, "Character\nShop"}, {"arms_shop_1", K::LobbyButton, "Weapon\nShop"},
    {"item_shop_1", K::LobbyButton, "Item\nShop"}, {"inventory_1", K::LobbyButton, "Inventory"},
    {"replay_1", K::LobbyButton, "Replay"}, {"replay_2", K::LobbyButton, "Replay"},
    {"clan_wait_room_1", K::LobbyButton, "Clan Lobby"}, {"environment_1", K::LobbyButton, "Options"},

    {"start_1", K::Button, "Start", nullptr, Tessel::IconId_Play},
    {"invite_1", K::Button, "Invite", nullptr, Tessel::IconId_PersonPlus},
    {"kickout_1", K::Button, "Kick", nullptr, Tessel::IconId_Block},
    {"record_replay_1", K::Button, "Save", nullptr, Tessel::IconId_Save},
    {"roominven_1", K::Button, "Invent.", nullptr, Tessel::IconId_Backpack},
    {"ready_1", K::Button, "Ready", nullptr, Tessel::IconId_Ready},
    {"join_1", K::Button, "Enter", nullptr, Tessel::IconId_DoorIn},
    {"entrance_1", K::Button, "Enter", nullptr, Tessel::IconId_DoorIn},
    {"update_1", K::Button, "Refresh", nullptr, Tessel::IconId_Refresh},
    {"quickjoin_1", K::Button, "Quick\nJoin", nullptr, Tessel::IconId_Send},
    {"play_replay_1", K::Button, "Play", nullptr, Tessel::IconId_Play},
    {"del_replay_1", K::Button, "Delete", nullptr, Tessel::IconId_Cross},
    {"ladder_confirm_1", K::Button, "Request"},
    {"shop_buy_1", K::Button, "Buy", nullptr, Tessel::IconId_Cart},
    {"inv_reset_1", K::Button, "Return", nullptr, Tessel::IconId_Undo},
    {"make_room_1", K::Button, "New\nRoom", nullptr, Tessel::IconId_HousePlus},
    {"custom_join_1", K::Button, "Customized\nEnter", nullptr, Tessel::IconId_Lock},
    {"spectate_join_1", K::Button, "Observer", nullptr, Tessel::IconId_Spectate},
    {"ladder_application_1", K::Button, "Request\nLadder", nullptr, Tessel::IconId_Flag},
    {"research_1", K::Button, "Search", nullptr, Tessel::IconId_Search},
    {"repair_inRoom_1", K::Button, "Repair", nullptr, Tessel::IconId_Wrench},
    {"recharge_1", K::Button, "Recharge"}, {"close_1", K::Button, "Close"},
    {"baseValue_1", K::Button, "Default"}, {"confirm_1", K::Button, "Confirm"},
    {"cancel_1", K::Button, "Cancel"}, {"s_confirm_1", K::Button, "Confirm"},
    {"invite_ok_1", K::Button, "Invite"}, {"invite_cancel_1", K::Button, "Cancel"},
    {"yes_1", K::Button, "Yes"}, {"no_1", K::Button, "No"},
    {"newbie_check_btn_1", K::Button, "Duplicates"}, {"newbie_gameend_btn_1", K::Button, "Exit"},
    {"btn_replay_memo_modification", K::Button, "Change"}, {"btn_messenger_invite", K::Button, "Invite"},
    {"btn_messenger", K::Button, "Messenger"}, {"invite_clan", K::Button, "Invite"},
    {"invite_clan_off", K::Button, "Delete"}, {"addfriend", K::Button, "Invite"},
    {"deletefriend", K::Button, "Delete"},
    {"btn_list_refresh", K::Button, "Refresh", nullptr, Tessel::IconId_Refresh},
    {"btn_download", K::Button, "Download", nullptr, Tessel::IconId_Download},
    {"capsule_coin_charge_btn", K::Button, "Buy Coins"},

    {"tab_character_1", K::Tab, "Character"}, {"tab_weapon_1", K::Tab, "Weapon"},
    {"tab_event_1", K::Tab, "Event"}, {"tab_gift_1", K::Tab, "Gift"}, {"tab_item_1", K::Tab, "Game Item"},
    {"tab_spray_1", K::Tab, "Spray item"}, {"capsule_weapon_tap", K::Tab, "Weapon"},
    {"capsule_equip_tap", K::Tab, "Gear"}, {"tab_weaponbomb_1", K::Tab, "Bombs"},
    {"tab_change_item_1", K::Tab, "Transform\nCharacter"}, {"tab_recent_file", K::Tab, "Recent File"},
    {"tab_replay_kvleague", K::Tab, "League"}, {"system", K::Tab, "System"}, {"controls", K::Tab, "Controls"},
    {"macro", K::Tab, "Macro"}, {"method_key", K::Tab, "Basic\nControls"},
    {"method_radio", K::Tab, "Radio\nMessage"}, {"idcard_tab_total", K::Tab, "Info"},
    {"idcard_tab_equip", K::Tab, "Equip"}, {"idcard_tab_weapon", K::Tab, "Weapon"},

    {"tab_replay_clan", K::SubTab, "Clan"}, {"tab_replay_etc", K::SubTab, "Other"},
    {"tab_messenger_clanlist", K::SubTab, "Clan\nMember"}, {"tab_messenger_friendlist", K::SubTab, "Friend"},
    {"tab_sub_char_1", K::SubTab, "Character"}, {"tab_sub_head_1", K::SubTab, "Head"},
    {"tab_sub_face_1", K::SubTab, "Face"}, {"tab_sub_chest_1", K::SubTab, "Torso"},
    {"tab_sub_arm_1", K::SubTab, "Arms"}, {"tab_sub_leg_1", K::SubTab, "Legs"},
    {"tab_sub_foot_1", K::SubTab, "Feet"}, {"tab_sub_accessory_1", K::SubTab, "Accessory"},
    {"tab_sub_event_1", K::SubTab, "Event"}, {"tab_sub_primary_1", K::SubTab, "Primary-\nRifle"},
    {"tab_sub_sniper_1", K::SubTab, "Primary-\nSnipe"}, {"tab_sub_mg_1", K::SubTab, "Primary-\nMachine Gun"},
    {"tab_sub_secondary_1", K::SubTab, "Secondary"}, {"tab_sub_throw_1", K::SubTab, "Throwing"},
    {"tab_sub_knife_1", K::SubTab, "Melee"}, {"tab_sub_primary_only_1", K::SubTab, "Primary"},
    {"userall_1", K::SubTab, "All"}, {"servertab_all_1", K::SubTab, "All"}, {"userwait_1", K::SubTab, "Standby"},
    {"roominfo_1", K::SubTab, "Info."}, {"friend_on_off_1", K::SubTab, "Friend"},
    {"servertab_normal_1", K::SubTab, "Normal"}, {"servertab_level_1", K::SubTab, "Rank"},
    {"servertab_clan_1", K::SubTab, "Clan\nLobby"}, {"servertab_convention_1", K::SubTab, "Tourney"},
    {"servertab_biscuit_1", K::SubTab, "PC Caf\xc3\xa9"}, {"servertab_ladder_1", K::SubTab, "Ladder"},
    {"chattab_normal_1", K::SubTab, "All"}, {"chattab_custom_1", K::SubTab, "Player1"},
    {"chattab_custom2_1", K::SubTab, "Player2"},

    {"buy_1", K::ItemButton, "Buy"}, {"gift_1", K::ItemButton, "Gift"}, {"sell_1", K::ItemButton, "Sell"},
    {"enchant_btn_s_resell", K::ItemButton, "Sell"}, {"using_1", K::ItemButton, "Use"},
    {"repair_1", K::ItemButton, "Repair"}, {"enchant_btn_s_repair", K::ItemButton, "Repair"},
    {"view_1", K::ItemButton, "View"}, {"enchant_btn_s_details", K::ItemButton, "View"},

    {"no_invitation_1", K::Toggle, "Accept\nInvites", "Block\nInvites"},
    {"sound_on_off_1", K::SoundToggle, "SOUND"},
    {"out_1", K::Back, ""}, {"exit_1", K::Exit, ""}, {"help_1", K::Help, "Help"}, {"X_1", K::Close, ""},
    {"scroll_up_button_1", K::ScrollUp, ""}, {"scroll_down_button_1", K::ScrollDown, ""},
    {"m_left_1", K::ArrowLeft, ""}, {"g_left_1", K::ArrowLeft, "", nullptr, -1, 0xff327662},
    {"s_left_1", K::ArrowLeft, "", nullptr, -1, 0xff327662}, {"gs_left_1", K::ArrowLeft, "", nullptr, -1, 0xff327662},
    {"m_right_1", K::ArrowRight, ""}, {"g_right_1", K::ArrowRight, "", nullptr, -1, 0xff327662},
    {"s_right_1", K::ArrowRight, "", nullptr, -1, 0xff327662},
    {"gs_right_1", K::ArrowRight, "", nullptr, -1, 0xff327662},
    {"radio_btn_1", K::Radio, ""}, {"RadioButton", K::Radio, ""}, {"checkbox", K::Check, ""},
    {"trackbar", K::Knob, ""},

    {"graphic_text", K::Section, "GRAPHICS", nullptr, -1, 0xff3cc470},
    {"advanced_text", K::Section, "ADVANCED", nullptr, -1, 0xff1e96e8},
    {"sound_text", K::Section, "SOUND", nullptr, -1, 0xffbe3cd6},
    {"weapon_text", K::Section, "WEAPON", nullptr, -1, 0xff1e96e8},
    {"view_text", K::Section, "VIEW", nullptr, -1, 0xffbe3cd6},
    {"move_text", K::Section, "MOVE", nullptr, -1, 0xff3cc470},
    {"macro_text", K::Section, "MACRO CHAT", nullptr, -1, 0xff3cc470},
    {"title_option", K::Title, "USER SETTING"}, {"clan_notice_title", K::Title, "Notice"},
    {"state_ready_1", K::Badge, "READY", nullptr, -1, 0xff547aff},
    {"state_inven_1", K::Badge, "INVEN", nullptr, -1, 0xff55e7cf},
    {"state_play_1", K::Badge, "PLAY", nullptr, -1, 0xffefc08e},
    {"state_load_1", K::Badge, "LOAD", nullptr, -1, 0xff6ebee8},
    {"state_wait_1", K::Badge, "WAIT", nullptr, -1, 0xffaacca4},
};

// Built once, on the first lookup. Keys view the row names and values point into kRows, both of
// static lifetime, so nothing is copied or freed. emplace keeps the first entry, so a second row
// with the same name would be ignored without any error.
const std::unordered_map<std::string_view, const SharpSprite*>& table() {
    static const std::unordered_map<std::string_view, const SharpSprite*> map = [] {
        std::unordered_map<std::string_view, const SharpSprite*> m;
        for (const SharpSprite& row : kRows) m.emplace(row.name, &row);
        return m;
    }();
    return map;
}

// The colour's rgb with alpha a (0..1).
uint32_t with_alpha(uint32_t colour, float a) {
    // Whatever alpha the colour had is dropped, which lets callers pass bare 24-bit rgb values.
    // The conversion truncates: 0.5 gives 127.5 and is stored as 127.
    return (colour & 0x00ffffffu) | uint32_t(std::clamp(a, 0.0f, 1.0f) * 255.0f) << 24;
}
// Unlike with_alpha, this scales the alpha already in the colour. A colour with no alpha byte
// therefore stays invisible, while 0xff at 0.5 becomes 127.
uint32_t times_alpha(uint32_t colour, float a) {
    return with_alpha(colour, float(colour >> 24) / 255.0f * std::clamp(a, 0.0f, 1.0f));
}
// Black at 150/255 of the colour's own alpha, so a shadow fades together with the text or icon it
// sits under.
uint32_t shadow_of(uint32_t colour) { return with_alpha(0, std::min(float(colour >> 24) / 255.0f, 1.0f) * 150 / 255); }

ImVec2 floor2(ImVec2 p) { return ImVec2(std::floor(p.x), std::floor(p.y)); }

// Byte length of the UTF-8 character at p, read from its lead byte: 0xC3 falls in the two-byte
// range, so the accented letter in one of the tab captions moves as a unit. Stray continuation
// bytes count as one. The caller must ensure p < end; the result is then at least 1, so loops
// advance, and it is cut to the bytes left, so a truncated character can't run past the end.
int code_point_length(const char* p, const char* end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    int n = 1;
    if (c >= 0xC0 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3;
    else if (c >= 0xF0 && c <= 0xF7) n = 4;
    return int(std::min<ptrdiff_t>(n, end - p));
}

// Points are joined in list order; closed also joins the last point back to the first.
void stroke(ImDrawList* list, std::initializer_list<ImVec2> points, uint32_t colour, float width, bool closed = false) {
    Tessel::StrokeStyle style;
    style.Color = colour;
    style.Width = width;
    Tessel::StrokePath(list, points.begin(), int(points.size()), &style, closed);
}

void triangle(ImDrawList* list, ImVec2 a, ImVec2 b, ImVec2 c, uint32_t fill, uint32_t outline) {
    list->AddTriangleFilled(a, b, c, fill);
    list->AddTriangle(a, b, c, outline, 1);
}

// Measuring and drawing both take their font from here. Using different fonts for the two would
// throw off centring and shrink-to-fit.
ImFont* caption_font() { return font_korean(); }

}  // namespace

// Affects draw_sharp_sprite from its next call on. sharp_panel, sharp_caption, sharp_text_tab and
// the text helpers don't read the flag.
void set_sharp_ui(bool on) { kit().sharp = on; }
bool sharp_ui() { return kit().sharp; }

// Exact, case-sensitive match; null when there is no row. The pointer refers to static data and
// stays valid for the life of the program.
const SharpSprite* find_sharp(std::string_view name) {
    const auto& map = table();
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

// Maps two short names to their table names, but just when art is loaded and holds the target
// sprite; otherwise the input comes back unchanged. That result views the caller's characters, so
// they must outlive it. Neither short name has a row, and draw_sharp_sprite doesn't resolve names
// itself, so an alias has to pass through here first.
std::string_view resolve_sprite_name(std::string_view name) {
    const char* target = name == "friend_off" ? "friend_on_off_1" : name == "ready" ? "ready_1" : nullptr;
    if (target) {
        const UiArt* a = art();
        if (a && a->find_sprite(target)) return target;
    }
    return name;
}

// Sums the width of the characters measured one at a time, plus a gap of 0.042 of the size between
// neighbours. Three characters at size 20 get two gaps of 0.84, so 1.68 pixels extra. No gap
// follows the last one, and empty text measures 0. Newlines get no special treatment, so split
// lines beforehand.
float spaced_text_width(ImFont* font, float size, std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    float w = 0;
    int count = 0;
    while (p < end) {
        const int n = code_point_length(p, end);
        w += compat::text_size(font, size, p, p + n).x;
        ++count;
        p += n;
    }
    return w + (count > 1 ? 0.042f * size * float(count - 1) : 0.0f);
}

// Starts on a whole pixel and walks the text twice, outlines first and glyphs second. In a single
// walk, the outline of one letter would be painted over the edge of the letter before it.
void draw_spaced_text(ImDrawList* draw_list, ImFont* font, float size, float x, float y, std::string_view text,
                      uint32_t colour) {
    if (!draw_list || text.empty()) return;
    x = std::floor(x);
    y = std::floor(y);
    // Outline offset is a thirteenth of the size, rounded, and at least one pixel: size 15 gives 1
    // and size 20 gives 2.
    const float o = std::max(std::floor(size / 13 + 0.5f), 1.0f);
    const uint32_t outline = shadow_of(colour);
    const char* end = text.data() + text.size();
    for (int pass = 0; pass < 2; ++pass) {
        float cx = x;
        for (const char* p = text.data(); p < end;) {
            const int n = code_point_length(p, end);
            if (pass == 0) {
                // Four copies surround the glyph and a fifth sits down and to the right, which
                // makes the outline heavier on that side, like a drop shadow.
                const ImVec2 at[5] = {{cx - o, y}, {cx + o, y}, {cx, y - o}, {cx, y + o}, {cx + o, y + o}};
                for (const ImVec2& q : at) compat::add_text(draw_list, font, size, q, outline, p, p + n);
            } else {
                compat::add_text(draw_list, font, size, ImVec2(cx, y), colour, p, p + n);
            }
            // Must stay the same step as in spaced_text_width, or text centred from its measured
            // width would drift sideways.
            cx += compat::text_size(font, size, p, p + n).x + 0.042f * size;
            p += n;
        }
    }
}

// Draws the icon twice, a shadow shifted down and right and then the real one on top. Size 22
// gives a shift of 2 pixels and a stroke of about 2.3; the lower limits keep tiny icons visible.
void sharp_icon(ImDrawList* draw_list, int icon, ImVec2 centre, float size, uint32_t colour) {
    if (!draw_list || size <= 0) return;
    Tessel::IconStyle style;
    style.StrokeWidth = std::max(size / 9.5f, 1.2f);
    const float s = std::max(std::floor(size / 14 + 0.5f), 1.0f);
    style.Color = shadow_of(colour);
    Tessel::DrawIcon(draw_list, icon, ImVec2(centre.x + s, centre.y + s), size, style);
    style.Color = colour;
    Tessel::DrawIcon(draw_list, icon, centre, size, style);
}

// Vertical gradient with a square-cornered border. Corners are floored to whole pixels, and alpha
// multiplies the alpha of the three colours passed in, so they must carry their own alpha byte.
void sharp_panel(ImDrawList* draw_list, ImVec2 min, ImVec2 max, uint32_t top, uint32_t bottom, uint32_t border,
                 float thickness, float alpha) {
    if (!draw_list) return;
    min = floor2(min);
    max = floor2(max);
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    top = times_alpha(top, a);
    bottom = times_alpha(bottom, a);
    draw_list->AddRectFilledMultiColor(min, max, top, top, bottom, bottom);
    // A stroke is centred on its path, so moving the path in by half the thickness keeps the
    // border within the filled area.
    const float h = thickness / 2;
    draw_list->AddRect(ImVec2(min.x + h, min.y + h), ImVec2(max.x - h, max.y - h), times_alpha(border, a), 0, 0,
                       thickness);
}

// Centres an optional icon and one or two lines of text as a single group in the box, shrinking
// the text if it is too wide. Just the first newline splits the caption.
void sharp_caption(ImDrawList* draw_list, ImVec2 min, ImVec2 max, float d, std::string_view caption, int icon,
                   uint32_t colour, float size) {
    if (!draw_list) return;
    ImFont* font = caption_font();
    const size_t brk = caption.find('\n');
    const std::string_view line1 = caption.substr(0, brk);
    const std::string_view line2 = brk == std::string_view::npos ? std::string_view() : caption.substr(brk + 1);
    const bool two = brk != std::string_view::npos;
    const float bw = max.x - min.x, bh = max.y - min.y;
    // The icon is limited by box height as well as by scale: a box 30 high at scale 1 gets 16.2
    // rather than 22.
    const float f = icon < 0 ? 0.0f : std::min(22 * d, 0.54f * bh);
    const float g = f > 0 ? 3 * d : 0.0f;
    float s = size * d * 1.33f * (two ? 0.95f : 1.0f);
    // Width left for text after 5 * d of margin, the icon and its gap.
    const float r = bw - 5 * d - f - g;
    // Reads s by reference, so calling it again after the shrink measures at the new size.
    auto widest = [&] { return std::max(spaced_text_width(font, s, line1), two ? spaced_text_width(font, s, line2) : 0.0f); };
    float u = widest();
    if (r < u && u > 1) {
        // Shrinks in proportion but stops at 62 percent to stay readable. With 55 pixels free,
        // text 70 wide is scaled by 0.79; text 110 wide would need 0.5, gets 0.62, and spills over
        // the box. The u > 1 test avoids dividing by the zero width of an empty caption.
        s *= std::max(r / u, 0.62f);
        u = widest();
    }
    float x = min.x + (bw - (f + g + u)) / 2;
    const float cy = (min.y + max.y) / 2;
    if (f > 0) {
        sharp_icon(draw_list, icon, ImVec2(x + f / 2, cy), f, colour);
        x += f + g;
    }
    // Text is placed by its top edge, so it goes up by about half its size to look centred. Two
    // lines then move 0.4 * s each way, leaving 0.8 * s between them.
    const float y0 = cy - 0.547f * s;
    if (!two) {
        draw_spaced_text(draw_list, font, s, x + (u - spaced_text_width(font, s, line1)) / 2, y0, line1, colour);
        return;
    }
    draw_spaced_text(draw_list, font, s, x + (u - spaced_text_width(font, s, line1)) / 2, y0 - 0.4f * s, line1, colour);
    draw_spaced_text(draw_list, font, s, x + (u - spaced_text_width(font, s, line2)) / 2, y0 + 0.4f * s, line2, colour);
}

// A tab with caller-supplied text, independent of the table. Chosen wins over hovered for both
// border and text colour, and it draws fully opaque since it takes no tint.
void sharp_text_tab(ImDrawList* draw_list, ImVec2 min, ImVec2 max, float d, std::string_view text, bool chosen,
                    bool hovered) {
    if (!draw_list) return;
    // Whole-pixel line width, at least 1: scale 1.5 gives 1 and scale 1.75 gives 2. The chosen
    // tab's border is then half as thick again.
    float l = std::max(std::floor(0.25f + d), 1.0f);
    if (chosen) l *= 1.5f;
    const ImVec2 a = floor2(min), b = floor2(max);
    draw_list->AddRectFilledMultiColor(a, b, 0xff26373b, 0xff26373b, 0xff2d4144, 0xff2d4144);
    const uint32_t border = chosen ? 0xff50e4ca : hovered ? 0xffd6dede : 0xff5e6462;
    draw_list->AddRect(ImVec2(a.x + l / 2, a.y + l / 2), ImVec2(b.x - l / 2, b.y - l / 2), border, 0, 0, l);
    sharp_caption(draw_list, min, max, d, text, -1, chosen ? 0xff5ef6d9 : hovered ? 0xfff0f4f4 : 0xffc6caca, 11);
}

// Returns false with nothing drawn when the list is null, the mode is off or the name has no
// usable row, so the caller can tell that the sprite is still undrawn. The tint mainly contributes
// its alpha; its rgb shows in the Knob alone.
bool draw_sharp_sprite(ImDrawList* list, std::string_view name, int frame, int frames, ImVec2 min, ImVec2 max,
                       uint32_t tint, float d) {
    if (!list || !kit().sharp) return false;
    const SharpSprite* row = find_sharp(name);
    // The switch covers twenty-one kinds. A new kind valued above 20 needs this bound raised as
    // well as its own case, or its sprites are turned away here.
    if (!row || int(row->kind) > 20 || int(row->kind) < 0) return false;
    // Out-of-range frames go to the nearest valid one, and a frame count of zero or less yields
    // frame 0. Below, frame 0 is the resting look and higher frames select other states.
    const int Y = std::clamp(frame, 0, std::max(frames - 1, 0));
    const float Z = float(tint >> 24) / 255.0f;
    const float z = std::min(Z, 1.0f);
    const float P = std::max(std::floor(0.25f + d), 1.0f);
    const ImVec2 in0(min.x + d / 2, min.y + d / 2), in1(max.x - d / 2, max.y - d / 2);
    const ImVec2 c((min.x + max.x) / 2, (min.y + max.y) / 2);
    const float w = max.x - min.x, h = max.y - min.y;
    const float iw = in1.x - in0.x, ih = in1.y - in0.y;
    // Replaces the alpha instead of scaling it, so plain rgb values can be passed.
    auto za = [&](uint32_t rgb) { return with_alpha(rgb, z); };
    // Shared by LobbyButton, Button and the Close cross, despite the name. Frame 1 has the text
    // colour of a hovered sharp_text_tab and later frames that of a chosen one.
    const uint32_t kind0_caption = za(Y == 0 ? 0xc6caca : Y == 1 ? 0xf0f4f4 : 0x5ef6d9);
    ImFont* font = caption_font();

    switch (row->kind) {
    case K::LobbyButton:
        // Frame 2 keeps the resting border and changes the caption alone; the bright border waits
        // for frame 3. Button differs, brightening its border from frame 2.
        sharp_panel(list, in0, in1, 0xff1f2e30, 0xff253739, Y == 1 ? 0xffd6dede : Y == 3 ? 0xff50e4ca : 0xff5e6462, P, Z);
        sharp_caption(list, in0, in1, d, row->caption, row->icon, kind0_caption, 11.5f);
        break;
    case K::Button:
        sharp_panel(list, in0, in1, 0xff1f2e30, 0xff253739, Y == 0 ? 0xff5e6462 : Y == 1 ? 0xffd6dede : 0xff50e4ca, P, Z);
        // Buttons under 34 * d high take a smaller caption so that two lines have a better chance
        // of fitting.
        sharp_caption(list, in0, in1, d, row->caption, row->icon, kind0_caption, h < 34 * d ? 10.5f : 11.5f);
        break;
    case K::ItemButton:
        sharp_panel(list, in0, in1, 0xff263638, 0xff263638, Y >= 2 ? 0xff50e4ca : 0xff3b3d3c, P, Z);
        // The caption lights up from frame 1, the border from frame 2.
        sharp_caption(list, in0, in1, d, row->caption, row->icon, za(Y == 0 ? 0xc6caca : 0x5ef6d9), 9.6f);
        break;
    case K::Toggle:
        sharp_panel(list, in0, in1, 0xff26373b, 0xff2d4144, 0xff5e6462, P, Z);
        // Frame 0 is the bright state here, the reverse of the buttons. Later frames go grey and
        // swap in the alternate caption, or keep the main one if the row has none.
        sharp_caption(list, in0, in1, d, Y != 0 && row->alt_caption ? row->alt_caption : row->caption, row->icon,
                      za(Y == 0 ? 0x5ef6d9 : 0xc6caca), 9.8f);
        break;
    case K::Help:
        sharp_panel(list, in0, in1, 0xff2a2a2a, 0xff2a2a2a, Y >= 2 ? 0xff3ce2fa : 0xff1e96e8, 2 * P, Z);
        sharp_caption(list, in0, in1, d, row->caption, row->icon, za(Y == 0 ? 0xc6caca : 0x5ef6d9), 11);
        break;
    case K::Tab:
    case K::SubTab: {
        // The frame alone can't separate selected from hovered, so tint alpha decides: a non-zero
        // frame above 0.8 is selected, anything lower is hovered. Frame 1 with alpha 0x80 is about
        // 0.5, hence hovered, and its body and border are drawn fully opaque. Frame 0 uses the
        // tint alpha as an ordinary fade.
        const bool selected = Y != 0 && Z > 0.8f;
        const bool hovered = Y != 0 && Z <= 0.8f;
        const float a = hovered ? 1.0f : z;
        const ImVec2 a0 = floor2(in0), a1 = floor2(in1);
        const bool tab = row->kind == K::Tab;
        const uint32_t top = with_alpha(tab ? 0x1f2e30 : 0x26373b, a), bottom = with_alpha(tab ? 0x253739 : 0x2d4144, a);
        list->AddRectFilledMultiColor(a0, a1, top, top, bottom, bottom);
        const float t = selected ? 1.5f * P : P;
        list->AddRect(ImVec2(a0.x + t / 2, a0.y + t / 2), ImVec2(a1.x - t / 2, a1.y - t / 2),
                      with_alpha(selected ? 0x50e4ca : hovered ? 0xd6dede : 0x5e6462, a), 0, 0, t);
        sharp_caption(list, in0, in1, d, row->caption, row->icon,
                      za(selected ? 0x5ef6d9 : hovered ? 0xf0f4f4 : 0xc6caca), tab ? 11.5f : 10.5f);
        break;
    }
    case K::SoundToggle: {
        sharp_panel(list, in0, in1, 0xff26373b, 0xff2d4144, 0xff5e6462, P, Z);
        const uint32_t k = za(Y == 0 ? 0x5ef6d9 : 0xc6caca);
        const float r = 0.14f * h;
        const float s = 9.6f * d * 1.33f;
        const float tw = spaced_text_width(font, s, row->caption);
        // Left edge of the dot, gap and text taken as one centred group. The text is drawn
        // directly, without the shrinking that sharp_caption does.
        const float x0 = c.x - (tw + 2 * r + 3 * d) / 2;
        list->AddCircleFilled(ImVec2(x0 + r, c.y), r, k);
        list->AddCircle(ImVec2(x0 + r, c.y), r, with_alpha(0, z * 160 / 255), 0, P);
        draw_spaced_text(list, font, s, x0 + 2 * r + 3 * d, c.y - 0.547f * s, row->caption, k);
        break;
    }
    case K::Back:
    case K::Exit: {
        const bool lit = Y >= 2;
        const ImVec2 a0 = floor2(in0), a1 = floor2(in1);
        const uint32_t top = with_alpha(lit ? 0x3c6860 : 0x2f3436, z), bottom = with_alpha(lit ? 0x3a5854 : 0x3e4e54, z);
        list->AddRectFilledMultiColor(a0, a1, top, top, bottom, bottom);
        // The border is 2 * P thick, so an inset of P is half its thickness.
        list->AddRect(ImVec2(a0.x + P, a0.y + P), ImVec2(a1.x - P, a1.y - P), with_alpha(lit ? 0x3ce2fa : 0x1e96e8, z), 0,
                      0, 2 * P);
        const uint32_t glyph = za(Y == 0 ? 0xd1d2d2 : Y == 1 ? 0x5ef6d9 : 0xdcfdf7);
        const float q = std::min(iw, ih);
        if (row->kind == K::Exit) {
            sharp_icon(list, Tessel::IconId_Power, c, 0.56f * q, glyph);
            break;
        }
        const float u = 0.11f * q, lw = std::max(0.115f * q, 2.0f), sh = std::max(0.3f * lw, 1.0f);
        for (int pass = 0; pass < 2; ++pass) {
            const float o = pass == 0 ? sh : 0;
            const uint32_t col = pass == 0 ? with_alpha(0, z * 150 / 255) : glyph;
            // The line runs down the right side and then left, ending at -1.0 * u, inside the
            // arrowhead that spans -3.3 * u to -0.6 * u, so no gap shows at the join. The head is
            // centred on the same 1.1 * u height. The first pass lays down the shadow.
            stroke(list, {{c.x + 2.4f * u + o, c.y - 2.1f * u + o}, {c.x + 2.4f * u + o, c.y + 1.1f * u + o},
                          {c.x - 1.0f * u + o, c.y + 1.1f * u + o}}, col, lw);
            list->AddTriangleFilled({c.x - 3.3f * u + o, c.y + 1.1f * u + o}, {c.x - 0.6f * u + o, c.y - 0.9f * u + o},
                                    {c.x - 0.6f * u + o, c.y + 3.1f * u + o}, col);
        }
        break;
    }
    case K::Close: {
        sharp_panel(list, in0, in1, 0xff1f2e30, 0xff253739, Y == 0 ? 0xff3d4b46 : Y == 1 ? 0xffd6dede : 0xff50e4ca, P, Z);
        const float e = 0.24f * std::min(iw, ih);
        const float t = std::max(1.7f * d, 1.5f);
        stroke(list, {{c.x - e, c.y - e}, {c.x + e, c.y + e}}, kind0_caption, t);
        stroke(list, {{c.x + e, c.y - e}, {c.x - e, c.y + e}}, kind0_caption, t);
        break;
    }
    case K::ScrollUp:
    case K::ScrollDown: {
        const float hw = iw / 2;
        // The sign flips the triangle. With ih = 20, ScrollUp has hh = -10, which puts the tip 6.2
        // above the centre and the base 5 below it.
        const float hh = row->kind == K::ScrollUp ? -ih / 2 : ih / 2;
        triangle(list, {c.x, c.y + 0.62f * hh}, {c.x - 0.72f * hw, c.y - 0.5f * hh}, {c.x + 0.72f * hw, c.y - 0.5f * hh},
                 za(Y == 0 ? 0x1e96e8 : 0x28c4f6), with_alpha(0, 90 * z / 255));
        break;
    }
    case K::ArrowLeft:
    case K::ArrowRight: {
        // A row colour replaces just the resting colour; its later frames use a second fixed
        // palette. Zero selects the default palette for every frame.
        uint32_t col = row->color ? (Y == 0 ? row->color : Y == 1 ? 0xff46ac96 : 0xff7cd4c4)
                                  : (Y == 0 ? 0xff1e96e8 : Y == 1 ? 0xff28c4f6 : 0xff3ce2fa);
        col = times_alpha(col, z);
        // A negative half width mirrors the arrow to the left, the same trick as for the scroll
        // buttons.
        const float hw = row->kind == K::ArrowLeft ? -w / 2 : w / 2;
        triangle(list, {c.x + 0.8f * hw, c.y}, {c.x - 0.8f * hw, c.y - 0.4f * h}, {c.x - 0.8f * hw, c.y + 0.4f * h}, col,
                 with_alpha(0, 90 * float(col >> 24) / 255 / 255));
        break;
    }
    case K::Radio: {
        const float r = 0.34f * std::min(w, h);
        list->AddCircleFilled(c, r, za(0x101212), 28);
        list->AddCircle(c, r, za(0x929896), 28, std::max(1.3f * d, 1.0f));
        if (Y != 0) list->AddCircleFilled(c, r / 2, za(0x5ef6d9), 20);
        break;
    }
    case K::Check: {
        const ImVec2 a0 = floor2(min), a1 = floor2(max);
        list->AddRectFilled(a0, a1, za(0x101212));
        list->AddRect(ImVec2(a0.x + P / 2, a0.y + P / 2), ImVec2(a1.x - P / 2, a1.y - P / 2), za(0xa4acaa), 0, 0, P);
        if (Y != 0) {
            // The tick takes both its x and y offsets from the box width, so it keeps its
            // proportions but expects a roughly square box.
            const float b = a1.x - a0.x;
            stroke(list, {{a0.x + 0.22f * b, a0.y + 0.52f * b}, {a0.x + 0.43f * b, a0.y + 0.73f * b},
                          {a0.x + 0.8f * b, a0.y + 0.27f * b}}, za(0xf0f4f4), std::max(0.14f * b, 1.5f));
        }
        break;
    }
    case K::Knob:
        // The dark rounded rectangle shows as a rim P wide around the gradient, which runs from
        // the tint, rgb included, down to grey.
        list->AddRectFilled(min, max, za(0x141616), 0.3f * w);
        list->AddRectFilledMultiColor(ImVec2(min.x + P, min.y + P), ImVec2(max.x - P, max.y - P), tint, tint,
                                      za(0x929696), za(0x929696));
        break;
    case K::Section: {
        const float r = 0.4f * h;
        // The extra d leaves room for the dark ring, whose left edge then meets min.x. A smaller
        // pale disc up and to the left acts as a highlight.
        const ImVec2 dot(min.x + r + d, c.y);
        list->AddCircleFilled(dot, r + d, za(0x080a0a), 24);
        list->AddCircleFilled(dot, r, times_alpha(row->color, z), 24);
        list->AddCircleFilled(ImVec2(dot.x - 0.28f * r, dot.y - 0.32f * r), 0.34f * r, with_alpha(0xffffff, z * 150 / 255), 14);
        const float s = 11.5f * d * 1.33f;
        draw_spaced_text(list, font, s, dot.x + r + 4 * d, c.y - 0.547f * s, row->caption, za(0xb4f0fa));
        break;
    }
    case K::Title: {
        const float s = 11 * d * 1.33f;
        draw_spaced_text(list, font, s, min.x, c.y - 0.547f * s, row->caption, za(0xf0f4f4));
        break;
    }
    case K::Badge: {
        const std::string_view caption = row->caption;
        // Needed before the split below, since substr(1) on an empty view throws.
        if (caption.empty()) break;
        const float t = 13 * d * 1.33f, s = 10 * d * 1.33f;
        const uint32_t col = times_alpha(row->color, z);
        // Splits off one byte, not one character, so a badge caption must begin with an ASCII
        // letter. That letter is drawn at 13 and the rest at 10.
        const std::string_view first = caption.substr(0, 1), rest = caption.substr(1);
        const float w1 = spaced_text_width(font, t, first), w2 = spaced_text_width(font, s, rest);
        const float x0 = c.x - (w1 + w2) / 2;
        draw_spaced_text(list, font, t, x0, c.y - 0.547f * t, first, col);
        // Lowers the smaller text so both parts appear to share a baseline. At d = 1 the sizes are
        // 17.29 and 13.3, which gives a drop of about 3.3 pixels.
        draw_spaced_text(list, font, s, x0 + w1 + 0.042f * s, c.y - 0.547f * t + 0.82f * (t - s), rest, col);
        break;
    }
    }
    // Means the row was handled, even when a badge had no caption to draw.
    return true;
}

}  // namespace lkv::ui
