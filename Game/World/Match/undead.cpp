// The mode keys of a frame (cannons, horror items, the undead class choice and the undead
// powers), the undead HUD with its power slots and the class selection panel. The server
// validates every request; the world waits for the next mode state.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "Engine/Core/strings.h"
#include "Engine/Platform/input.h"
#include "Game/Client/App/app.h"
#include "Game/Proto/match_to_server.h"
#include "Game/Rules/horror.h"
#include "Game/Rules/modes.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/hud_draw.h"
#include "Game/World/Match/local_actions.h"

namespace lkv {

namespace {

// Digit codes are consecutive, so kKeyOne + n reaches the keys 1 to 4.
constexpr uint32_t kKeyEnter = 13, kKeyLeft = 37, kKeyRight = 39, kKeyDown = 40, kKeyOne = '1';
// The kinds the panel offers, in its order.
constexpr uint8_t kSelectable[4] = {3, 4, 5, 6};
// The power slots' actions.
constexpr int kPowerActions[5] = {InWeapon2, InWeapon3, InWeapon4, InReload, InZoom};

// Indexed by power number. Entry 0 stays empty because power 0 marks an unused slot.
constexpr const char* kPowerArt[10] = {"",
                                       "inf/mode/zombie/hud_dash.tga",
                                       "inf/mode/zombie/hud_jump.tga",
                                       "inf/mode/zombie/hud_smoke.tga",
                                       "inf/mode/zombie/hud_rader.tga",
                                       "inf/mode/zombie/hud_bomb.tga",
                                       "inf/mode/zombie/hud_crashjump.tga",
                                       "inf/mode/zombie/hud_hand.tga",
                                       "inf/mode/zombie/hud_grenade.tga",
                                       "inf/mode/zombie/hud_pulling.tga"};

bool horror_mode(uint8_t mode) { return mode == ModeHorror || mode == ModeHorror2; }

// The clamp keeps the table access in bounds for whatever index comes in; 0 gives kind 3, and 3 or
// more gives kind 6.
uint8_t selectable(int32_t index) { return kSelectable[std::clamp(index, 0, 3)]; }

// The kind's art name: its model name without the "zombie_" in front ("boss" of "zombie_boss").
std::string art_name(const UndeadKind& kind) {
    // A string_view must not be built from a null pointer, so a kind without a model gets an empty
    // name.
    std::string_view model = kind.model ? kind.model : "";
    if (model.starts_with("zombie_")) model.remove_prefix(7);
    return std::string(model);
}

// An action with no key bound (code 0) shows as a dash.
std::string key_label(const App& app, int action) {
    const uint32_t code = app.settings.bindings[size_t(action)];
    return code ? eng::key_name(code) : std::string("-");
}

}  // namespace

// Cannons and items need a living soldier, but undead_keys runs for a dead one too: the class
// choice is open to him, and the powers check for life themselves.
void GameWorld::update_mode_keys(double) {
    if (chat_open || menu_open || ui_takes_text() || input_blocked() || replaying || playback) return;
    const ModeSoldier* mine = mode_soldier(local_id);
    if (alive && room.mode == ModePirate) cannon_keys();
    if (alive && horror_mode(room.mode)) horror_item_keys();
    if (mine) undead_keys(*mine);
}

// The three item keys share one table of counts: rows 1 to 3 for the living side, 4 to 6 for the
// undead. The second key therefore means row 2 or row 5. The count is only read here, not lowered,
// when a request goes out.
void GameWorld::horror_item_keys() {
    const bool undead = undead_view();
    const std::array<uint16_t, 7>& counts = app->session.horror_items;
    for (int k = 0; k < 3; ++k) {
        // Relies on the three item actions having consecutive values.
        if (!action_pressed(InItem1 + k)) continue;
        const uint8_t row = uint8_t(undead ? 4 + k : 1 + k);
        if (counts[row] == 0) continue;
        proto::UseHorrorItem use;
        use.item = row;
        send(proto::encode(use), true);
    }
}

// Works in two phases. While effect bit 0x40 is set and nothing has been picked, the keys drive
// the class choice and the powers are skipped. Once undead_chosen is set, the powers take over
// even if the bit is still there.
void GameWorld::undead_keys(const ModeSoldier& mine) {
    if ((mine.effects & 0x40) && !undead_chosen) {
        const eng::Input& keys = app->window.input;
        // Adding 3 modulo 4 steps back by one without going negative, so 0 wraps to 3.
        if (keys.pressed(kKeyLeft)) undead_choice = (undead_choice + 3) % 4;
        if (keys.pressed(kKeyRight)) undead_choice = (undead_choice + 1) % 4;
        for (int32_t n = 0; n < 4; ++n)
            if (keys.pressed(kKeyOne + uint32_t(n))) undead_choice = n;
        if (keys.pressed(kKeyDown) || keys.pressed(kKeyEnter)) {
            const uint8_t kind = selectable(undead_choice);
            // Too low a level sends nothing and leaves undead_chosen clear, so the player can move
            // on to another kind.
            if (mine.level < undead_kind(kind).level) return;
            proto::PickClass pick;
            pick.kind = kind;
            send(proto::encode(pick), true);
            // Set at once, without waiting for an answer: it stops a second request and takes the
            // panel off the screen.
            undead_chosen = 1;
        }
        return;
    }
    if (!alive || mine.undead_kind == 0) return;
    const UndeadKind& kind = undead_kind(mine.undead_kind);
    // The index s ties together the kind's power, its key in kPowerActions and its cooldown, so
    // all three must keep the same slot order.
    for (size_t s = 0; s < 5; ++s) {
        const uint8_t power = kind.powers[s];
        if (power == 0 || !action_pressed(kPowerActions[s]) || power_cooldown(s) > 0) continue;
        proto::UseSkill use;
        use.power = power;
        use.aim = camera_aim();
        send(proto::encode(use), true);
    }
}

// Picks a kind directly, with no check here of level or of the choice being open. The panel's
// index follows only for kinds it offers: kind 5 becomes index 2, while others leave it alone.
void GameWorld::pick_class(uint8_t kind) {
    if (kind >= 3 && kind <= 6) undead_choice = kind - 3;
    proto::PickClass pick;
    pick.kind = kind;
    send(proto::encode(pick), true);
    undead_chosen = 1;
}

// A host gets the fixed title whatever his kind; the rank is appended only in ModeHorror2.
std::string GameWorld::undead_title(const ModeSoldier& entry) const {
    if (entry.role == ModeRoleHostUndead) return "Host Zombie";
    const char* name = undead_kind(entry.undead_kind).name;
    std::string title = name ? name : "";
    if (room.mode == ModeHorror2) title += eng::format("   rank %u", unsigned(entry.level));
    return title;
}

void GameWorld::draw_undead_hud(double) const {
    if (!ImGui::GetCurrentContext() || !alive) return;
    ModeSoldier shown;
    // A preview replaces the real mode entry, so the HUD can be drawn without one.
    if (preview_undead != 0) {
        shown.id = local_id;
        shown.role = ModeRoleInfected;
        shown.undead_kind = preview_undead;
        shown.level = 2;
    } else if (const ModeSoldier* mine = mode_soldier(local_id)) {
        shown = *mine;
    } else {
        return;
    }
    if (shown.undead_kind == 0) return;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const UndeadKind& kind = undead_kind(shown.undead_kind);
    const float d = ui::canvas_height() - 96;
    hud::text(list, ui::font_display(), 20, ui::canvas_width() - 30, d - 34, hud::colour(hud::Rose), undead_title(shown), 2);
    float x = ui::canvas_width() - 30;
    // Slots are laid from the right edge leftward, so walking from last to first leaves the first
    // slot leftmost. Empty slots take no room. On a canvas 1280 wide the first box drawn spans
    // 1186 to 1242, with 8 between boxes.
    for (int s = 4; s >= 0; --s) {
        const uint8_t power = kind.powers[s];
        if (power == 0) continue;
        x -= 64;
        const float wait = power_cooldown(size_t(s));
        const bool cooling = wait > 0;
        const char* name = undead_power(power).name;
        const std::string_view power_name = name ? name : "";
        hud::rect(list, x, d, x + 56, d + 56, 0xaa000000u, 4);
        // The bound check keeps a power number beyond the table from reading past its end. When no
        // picture is drawn, the power's name stands in its place.
        const ui::Image art = hud::picture(power < 10 ? kPowerArt[power] : "");
        if (!hud::picture_at(list, art, x + 28, d + 3, 50, cooling ? 0xff6e6e6eu : 0xffffffffu))
            hud::text(list, ui::font_semibold(), 11, x + 28, d + 22, hud::colour(hud::Light), power_name);
        // The countdown takes precedence over the green frame. Powers 1 and 2 share the frame,
        // which shows while either of the two lowest effect bits is set.
        if (cooling)
            hud::text(list, ui::font_display(), 22, x + 28, d + 15, hud::colour(hud::Light),
                      std::to_string(whole_seconds(wait)));
        else if ((power == 1 || power == 2) && (shown.effects & 0x3))
            hud::frame(list, x, d, x + 56, d + 56, hud::colour(hud::Green), 4, 2);
        hud::text(list, ui::font_semibold(), 11, x + 4, d + 2, hud::colour(hud::Gold), key_label(*app, kPowerActions[s]), 0);
        hud::text(list, ui::font_regular(), 11, x + 28, d + 58, hud::colour(hud::Grey), power_name);
    }
}

// Not const, unlike the HUD, because a preview moves undead_choice. Without a preview it draws
// under the same effect bit and undead_chosen test that lets undead_keys take the choice keys, so
// the two conditions must stay in step.
void GameWorld::draw_undead_select(double) {
    if (!ImGui::GetCurrentContext() || replaying) return;
    ModeSoldier shown;
    if (preview_undead != 0) {
        // Applied before the preview_select test, so the choice follows the preview even while the
        // panel is hidden.
        if (preview_undead >= 3 && preview_undead <= 6) undead_choice = preview_undead - 3;
        if (!(preview_select & 1)) return;
        shown.id = local_id;
        shown.role = ModeRoleInfected;
        shown.level = 1;
        shown.effects = 0x40;
    } else {
        const ModeSoldier* mine = mode_soldier(local_id);
        if (!mine || !(mine->effects & 0x40) || undead_chosen) return;
        shown = *mine;
    }
    ImDrawList* list = ImGui::GetForegroundDrawList();
    // With the margins below, the backdrop is 700 by 450: centred across the canvas, and reaching
    // from 240 above the middle to 210 below it.
    const float top = ui::canvas_height() * 0.5f - 230, left = ui::canvas_width() * 0.5f - 340;
    hud::rect(list, left - 10, top - 10, left + 690, top + 440, 0xe104040au, 6);

    const UndeadKind& chosen = undead_kind(selectable(undead_choice));
    const ui::Image info = hud::picture("ui/texture/common/ui_info_zombie_" + art_name(chosen) + ".tga");
    if (info.texture) ui::draw_image(list, info, left, top, 1024, 512);
    else hud::text(list, ui::font_display(), 30, left + 20, top + 20, hud::colour(hud::Rose), chosen.name ? chosen.name : "", 0);

    for (int i = 0; i < 4; ++i) {
        const UndeadKind& kind = undead_kind(kSelectable[i]);
        // The icon centres lie 115, 235, 355 and 475 from the left edge.
        const float cx = left + 115 + 120.0f * float(i);
        const bool locked = shown.level < kind.level;
        const bool selected = i == undead_choice;
        // Locked wins over selected, so a highlighted kind above the soldier's level still shows
        // its lock. The text fallback colours by selection alone.
        const char* suffix = locked ? "_lock.tga" : selected ? "_on.tga" : "_off.tga";
        const ui::Image icon = hud::picture("ui/texture/icon/ui_icon_select_zombie_" + art_name(kind) + suffix);
        if (!hud::picture_at(list, icon, cx, top + 320, 80))
            hud::text(list, ui::font_semibold(), 16, cx, top + 350, hud::colour(selected ? hud::Lemon : hud::Grey),
                      kind.name ? kind.name : "");
        if (locked)
            hud::text(list, ui::font_regular(), 11, cx, top + 404, hud::colour(hud::Grey),
                      eng::format("rank %u", unsigned(kind.level)));
    }
    // The prompt is a picture as well, with plain text when it cannot be drawn.
    if (!hud::picture_at(list, hud::picture("ui/texture/text/ui_msg_zombieselect.tga"), ui::canvas_width() * 0.5f, top + 311, 22))
        hud::text(list, ui::font_semibold(), 14, ui::canvas_width() * 0.5f, top + 312, hud::colour(hud::Light),
                  "Choose undead with Left, Right and press Down");
}

}  // namespace lkv
