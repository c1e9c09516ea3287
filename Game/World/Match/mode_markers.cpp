// The mode's markers over the 3D view: objectives with their label and distance, and the tags
// over soldiers with a mode role. Points behind the eye or well off the picture draw nothing.
#include <imgui.h>

#include <cmath>

#include "Engine/Core/strings.h"
#include "Game/Rules/modes.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/hud_draw.h"

namespace lkv {

namespace {

constexpr const char* kStrongholdArt = "ui/texture/icon/ui_icon_piratemode_3dpos_capture.tga";
constexpr const char* kTreasureArt = "ui/texture/icon/ui_icon_piratemode_3dpos_tresurebox.tga";

}  // namespace

// Projects a world point with the camera's matrix and maps it to canvas units. The result is false
// when the point can't be shown, and `out` is then left as it was, so callers must test the result
// before using it.
bool GameWorld::to_canvas(const eng::Vec3& point, CanvasPoint& out) const {
    float w = 0;
    const eng::Vec3 clip = transform_point(point, camera.view_proj, &w);
    // Written as a negated comparison so that a w that is no number fails too. Points behind the
    // eye have a negative w, and a w near zero would blow up the division below.
    if (!(w >= 5)) return false;
    const float nx = clip.x / w, ny = clip.y / w;
    // The picture spans -1 to 1 on both axes; the extra 0.1 keeps a marker whose centre has just
    // left the edge, so it slides out instead of vanishing.
    if (!(std::abs(nx) <= 1.1f && std::abs(ny) <= 1.1f)) return false;
    out.x = (0.5f + 0.5f * nx) * ui::canvas_width();
    // Canvas y grows downwards, hence the minus: ny = 1 gives y = 0, the top edge, and ny = -1
    // gives the full height.
    out.y = (0.5f - 0.5f * ny) * ui::canvas_height();
    return true;
}

// Turns the mode entries into markers in list order, choosing label, colour, picture and lift for
// each. Nothing is projected here: draw_mode_markers drops the ones outside the view.
std::vector<GameWorld::MarkerView> GameWorld::mode_markers() const {
    std::vector<MarkerView> out;
    const uint8_t mission = mission_kind();
    const bool undead = undead_view();
    const eng::Vec3 feet = move_state.position;
    const uint32_t side = team == TeamBlue ? hud::colour(hud::Blue) : hud::colour(hud::Red);
    // Measured from the local soldier's feet, in centimetres, so a reach of 1800 is 18 m.
    auto near = [&](const ModeEntry& e, float reach) { return eng::length(e.position - feet) < reach; };
    auto add = [&](const ModeEntry& e, std::string label, uint32_t c, const char* art, float height) {
        out.push_back(MarkerView{e.position, std::move(label), c, art, height});
    };
    for (const ModeEntry& e : mode_entries) {
        switch (e.kind) {
            case 0: {
                bool bomb_set = false;
                // A site's letter gives way once a bomb with the same index reaches state 2. The
                // bomb's own marker shows in states 2 and 3 only, so from state 4 on neither is
                // drawn.
                for (const ModeEntry& b : mode_entries) bomb_set |= b.kind == 1 && b.index == e.index && b.state >= 2;
                if (!bomb_set) add(e, std::string(1, site_letter(e.index)), side, nullptr, 70);
                break;
            }
            case 1:
                if (e.state == 2 || e.state == 3) add(e, bomb_timer_text(e.seconds_left), hud::colour(hud::Red), "inf/bomb.bmp", 40);
                break;
            case 2:
                // The local carrier gets no marker for what he carries, since it would hang over
                // himself.
                if (e.state == 3 || (e.state == 1 && e.value == local_id)) break;
                // A carried objective is lifted 200 to clear its carrier; otherwise 40 is enough.
                add(e, e.state == 1 ? "CARRIED" : e.state == 2 ? "DROPPED" : objective_name(room.map),
                    hud::colour(e.state == 1 ? hud::Amber : hud::Gold), nullptr, e.state == 1 ? 200.0f : 40.0f);
                break;
            case 3: {
                const bool own = e.team == team && (mission == MapTraits::Escape || mission == MapTraits::BringHomeFirst);
                const bool take_back = mission == MapTraits::TakeBack && e.team == TeamRed && team == TeamRed;
                if (own || take_back) {
                    const bool escape = mission == MapTraits::Escape;
                    add(e, escape ? "ESCAPE" : "BASE", hud::colour(hud::Green), escape ? "inf/escape.bmp" : nullptr, 60);
                }
                break;
            }
            case 4:
                add(e, std::string("Console ") + site_letter(e.index), hud::colour(e.team != 0 ? hud::Light : hud::Red), nullptr,
                    120);
                break;
            case 5:
                add(e, e.index == 0 ? "PIRATES'" : e.index == 1 ? "CENTRE" : "MARINES'",
                    e.team == TeamRed    ? hud::colour(hud::Red)
                    : e.team == TeamBlue ? hud::colour(hud::Blue)
                                         : hud::colour(hud::Light),
                    kStrongholdArt, 120);
                break;
            case 6:
                if (e.state == 1 && !undead && near(e, 1800)) add(e, "SUPPLY", hud::colour(hud::Green), nullptr, 50);
                break;
            case 7:
                if (e.state == 0 && !undead) add(e, "HELP!", hud::colour(hud::Green), nullptr, 160);
                break;
            case 8:
                if (e.state == 1 || e.state == 2) add(e, "TREASURE", hud::colour(hud::Gold), kTreasureArt, 60);
                break;
            case 9:
                if (near(e, 1200)) add(e, "AMMO", hud::colour(hud::Grey), nullptr, 20);
                break;
            case ModeEntry::kCannon:
                if (!near(e, 2500)) break;
                // A value of 0 means nobody mans the cannon, so it is ruled out before the
                // comparison with the local id.
                if (e.value != 0 && e.value == local_id) add(e, "YOUR CANNON", hud::colour(hud::Green), nullptr, 150);
                else if (e.value != 0) add(e, "MANNED", hud::colour(hud::Grey), nullptr, 150);
                else add(e, "CANNON", hud::colour(hud::Gold), nullptr, 150);
                break;
            default: break;
        }
    }
    return out;
}

void GameWorld::draw_mode_markers() const {
    if (!ImGui::GetCurrentContext()) return;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    ImFont* semibold = ui::font_semibold();
    for (const MarkerView& m : mode_markers()) {
        CanvasPoint at;
        // The lift moves only the drawn anchor; the distance below runs from the eye to the
        // entry's own point, rounded to whole metres: 1260 cm reads "13m".
        if (!to_canvas(m.point + eng::Vec3{0, m.height, 0}, at)) continue;
        const std::string distance = eng::format("%.0fm", double(eng::length(m.point - camera.eye)) / 100.0);
        auto label_and_distance = [&] {
            // The dark copy goes first, one unit right and down, so the coloured label lands on
            // top of its shadow.
            hud::text(list, semibold, 13, at.x + 1, at.y - 37, 0xc8000000u, m.label);
            hud::text(list, semibold, 13, at.x, at.y - 38, m.colour, m.label);
            hud::text(list, ui::font_regular(), 11, at.x, at.y + 6, hud::colour(hud::Grey), distance);
        };
        const ui::Image art = m.picture ? hud::picture(m.picture) : ui::Image{};
        // A marker without a picture passes an empty image; whenever picture_at returns false, the
        // disc and ring below stand in for it.
        if (hud::picture_at(list, art, at.x, at.y - 23, 26)) {
            label_and_distance();
            continue;
        }
        hud::disc(list, at.x, at.y - 8, 11, 0xa0000000u, 20);
        hud::ring(list, at.x, at.y - 8, 11, m.colour, 20, 2);
        // A one-character label, such as a site letter, fits inside the ring; longer ones go above
        // it.
        if (m.label.size() == 1) {
            hud::text(list, semibold, 14, at.x, at.y - 16, m.colour, m.label);
            hud::text(list, ui::font_regular(), 11, at.x, at.y + 6, hud::colour(hud::Grey), distance);
        } else {
            label_and_distance();
        }
    }

    for (const ModeSoldier& m : mode_soldiers) {
        auto it = soldiers.find(m.id);
        // A mode soldier may have no entry in the soldier list, so the lookup must be checked
        // before use.
        if (it == soldiers.end() || m.id == local_id) continue;
        const Soldier& s = it->second;
        if (!s.alive || s.hidden) continue;
        CanvasPoint at;
        // The three tags are tested independently, so one soldier can carry several; their heights
        // of 230, 215 and 200 keep them apart. Each test projects again, because `at` holds only
        // the last successful point.
        if (m.role == ModeRoleCaptain && to_canvas(s.position + eng::Vec3{0, 230, 0}, at)) {
            const ui::Image art = hud::picture(s.team == TeamBlue ? "inf/mode/ctc_blue.tga" : "inf/mode/ctc_red.tga");
            if (!hud::picture_at(list, art, at.x, at.y - 15, 30))
                hud::text(list, ui::font_display(), 18, at.x, at.y - 9, hud::side_colour(s.team), "C");
        }
        if ((m.effects & 0x20) && to_canvas(s.position + eng::Vec3{0, 215, 0}, at)) {
            hud::rect(list, at.x - 26, at.y - 10, at.x + 26, at.y + 8, 0xdc141496u, 6);
            hud::text(list, semibold, 13, at.x, at.y - 8, 0xffffffffu, "Killer");
        }
        // Unlike the two tags above, this ring shows only on soldiers of the local team.
        if ((m.effects & 0x8) && s.team == team && to_canvas(s.position + eng::Vec3{0, 200, 0}, at))
            hud::ring(list, at.x, at.y, 9, 0xa0ffffffu, 16, 2);
    }
}

}  // namespace lkv
