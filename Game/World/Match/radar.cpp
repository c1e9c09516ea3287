// The radar in the top left corner: the floorplan turned so the view points up, 35 m to the
// rim, with the soldiers, the mode's icons, a sweep, the view cone and north. Sizes are canvas
// units made pixels with the kit's scale; the radar's own projection works in pixels.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "Engine/Core/log.h"
#include "Game/Client/App/app.h"
#include "Game/Data/Maps/map.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/modes.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/hud_draw.h"

namespace lkv {

namespace {

constexpr float kRadarRange = 3500;  // cm from the centre to the rim
constexpr float kTwoPi = 6.2831853f;
// The alpha byte is zero on purpose: radar_blips ORs each enemy's fade into the top eight bits.
constexpr uint32_t kEnemyRed = 0x00283cffu;

ImVec2 at(GameWorld::CanvasPoint centre, GameWorld::CanvasPoint o) { return {centre.x + o.x, centre.y + o.y}; }

float length(GameWorld::CanvasPoint o) { return std::sqrt(o.x * o.x + o.y * o.y); }

// Pulled onto the circle of the radius when it lies outside it.
GameWorld::CanvasPoint pulled_in(GameWorld::CanvasPoint o, float radius) {
    // A NaN length fails the comparison and an infinite one fails isfinite, so such an offset
    // comes back unchanged for the caller's finite check to drop. Scaling it would turn infinity
    // into NaN.
    const float l = length(o);
    if (!(l > radius) || !std::isfinite(l)) return o;
    return {o.x * radius / l, o.y * radius / l};
}

}  // namespace

// The plan is made from the collision triangles, not from what is drawn. This yields a picture in
// memory; finish_load turns it into the texture without which draw_radar draws nothing.
void GameWorld::build_floorplan(const kv1::data::Map& map_record) {
    set_floorplan(make_floorplan(map_record.collision_vertices, map_record.collision_indices));
}

// Replaces the whole plan, its texture handle included. finish_load uploads the picture on its
// first working pass only, so a plan without a texture of its own must be set before that pass to
// be seen.
void GameWorld::set_floorplan(Floorplan plan) {
    floorplan = std::move(plan);
    if (!floorplan.empty())
        eng::log::print(eng::log::info, "Radar: %dx%d floorplan at %.0f cm a texel", int(floorplan.picture.width),
                        int(floorplan.picture.height), double(floorplan.texel));
}

// Half the field of view in degrees, with the whole angle held to 40..110: 80 gives 40, 120 gives
// 55, 30 gives 20. The finite test comes first, so infinity gives 40 like NaN, not 55.
float GameWorld::radar_cone_half_angle(float fov) {
    if (!std::isfinite(fov)) return 40;
    if (fov > 110) return 55;
    if (fov < 40) return 20;
    return fov / 2;
}

// Turns the ground-plane difference from the local soldier by the yaw and scales it by k pixels
// per cm; height plays no part. Screen y grows downwards, hence the minus. With yaw 90 and k =
// 88/3500, a point 3500 cm along x gives (0, -88), straight up. uv_of in draw_radar is the
// inverse, so both must change together.
GameWorld::CanvasPoint GameWorld::radar_offset(const eng::Vec3& p, float k) const {
    const float theta = radians(yaw), c = std::cos(theta), s = std::sin(theta);
    const float dx = p.x - move_state.position.x, dz = p.z - move_state.position.z;
    return {k * (dx * c - dz * s), -k * (dx * s + dz * c)};
}

// Gathers the dots without drawing them; offsets are pixels from the centre for the given radius.
// Allies are kept at any distance and pinned to the rim, enemies appear only near and shortly
// after attacking.
std::vector<GameWorld::RadarBlip> GameWorld::radar_blips(double now, float radius) const {
    std::vector<RadarBlip> out;
    const float k = radius / kRadarRange;
    const float rim = radius - ui::scaled(4);
    // In a mode without teams nobody is an ally, even a soldier with the same team number.
    const bool teams = mode_info(room.mode).team;
    for (const auto& [id, s] : soldiers) {
        if (id == local_id || !s.alive || s.hidden) continue;
        RadarBlip b;
        b.id = id;
        b.offset = radar_offset(s.position, k);
        if (!std::isfinite(b.offset.x) || !std::isfinite(b.offset.y)) continue;
        b.ally = teams && s.team == team;
        // Heights more than 180 cm apart count as another floor: 200 cm below does, 150 cm does
        // not.
        b.other_floor = std::abs(s.position.y - move_state.position.y) > 180;
        if (b.ally) {
            b.offset = pulled_in(b.offset, rim);
            b.colour = ui::team_color(s.team).packed();
            // Relative to the viewer's yaw, since the map turns with him: 0 points up the screen
            // and a quarter turn points right.
            b.facing = radians(s.yaw - yaw);
        } else {
            const double since = now - s.attack_time;
            // Written as negated comparisons so that a NaN time or distance is dropped too. An
            // enemy beyond the rim is left out instead of pinned, so the radar gives no bearing to
            // him.
            if (!(since <= 2) || !(length(b.offset) <= rim)) continue;
            // Full strength for the first second, then a linear fade over the next: 1.5 s after
            // the attack the alpha is 0.5 * 255, cut to 127.
            b.colour = kEnemyRed | (uint32_t(std::clamp(2 - since, 0.0, 1.0) * 255) << 24);
        }
        out.push_back(b);
    }
    return out;
}

void GameWorld::draw_radar(double now) const {
    // The extent is tested because uv_of divides by it.
    if (!ImGui::GetCurrentContext() || !floorplan.texture.texture || !(floorplan.extent[0] > 0)) return;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const ImVec2 c_px = ui::to_screen(106, 106);
    const CanvasPoint C{c_px.x, c_px.y};
    const float R = ui::scaled(88), k = R / kRadarRange;
    const float theta = radians(yaw), c = std::cos(theta), s = std::sin(theta);
    const eng::Vec3 E = move_state.position;
    auto project = [this, k](const eng::Vec3& p) { return radar_offset(p, k); };

    list->AddCircleFilled(c_px, R + ui::scaled(3), 0x96000000u, 64);
    list->AddCircleFilled(c_px, R, 0xd70a100eu, 64);

    // The floorplan: a fan whose texture coordinates undo the projection.
    list->PushTextureID(ui::texture_id(floorplan.texture.texture));
    // The reservation must match what is written below: 64 triangles of three indices, and 65
    // vertices, the centre plus 64 on the rim.
    list->PrimReserve(64 * 3, 65);
    // Read after PrimReserve, which may start a new vertex offset and reset the counter, and
    // before PrimWriteVtx, which advances it.
    const ImDrawIdx base = ImDrawIdx(list->_VtxCurrentIdx);
    // Undoes radar_offset: divides by k, turns back by the yaw, then maps the world point into
    // 0..1 over the plan. At yaw 0 the top of the rim (0, -R) becomes dz = 3500, 35 m along z. The
    // mapping is affine, so interpolating between the fan's vertices is exact.
    auto uv_of = [&](float ox, float oy) {
        const float a = ox / k, b = -oy / k;
        const float dx = a * c + b * s, dz = -a * s + b * c;
        return ImVec2((E.x + dx - floorplan.origin.x) / floorplan.extent[0], (E.z + dz - floorplan.origin.z) / floorplan.extent[1]);
    };
    list->PrimWriteVtx(c_px, uv_of(0, 0), 0xebffffffu);
    for (int j = 0; j < 64; ++j) {
        const float a = float(j) / 64 * kTwoPi;
        const float ox = R * std::cos(a), oy = R * std::sin(a);
        list->PrimWriteVtx(ImVec2(C.x + ox, C.y + oy), uv_of(ox, oy), 0xebffffffu);
    }
    for (int j = 0; j < 64; ++j) {
        list->PrimWriteIdx(base);
        list->PrimWriteIdx(ImDrawIdx(base + 1 + j));
        // The remainder closes the fan: the last triangle joins rim vertex 63 back to rim vertex
        // 0.
        list->PrimWriteIdx(ImDrawIdx(base + 1 + (j + 1) % 64));
    }
    list->PopTextureID();

    // The remainder is taken in double before narrowing, so the sweep stays smooth when now is
    // large. At 1.4 radians a second a turn takes about 4.5 s.
    const float sweep = std::isfinite(now) ? float(std::fmod(1.4 * now, double(kTwoPi))) : 0.0f;
    for (int i = 0; i < 10; ++i) {
        const float a0 = sweep - 0.06f * float(i) - 0.06f, a1 = sweep - 0.06f * float(i);
        // Alpha falls from 26 on the leading slice to 8 on the tenth. From a fifteenth slice on it
        // would go negative and wrap to nearly opaque.
        const uint32_t alpha = uint32_t(0x1a - 2 * i);
        list->AddTriangleFilled(c_px, ImVec2(C.x + R * std::cos(a0), C.y + R * std::sin(a0)),
                                ImVec2(C.x + R * std::cos(a1), C.y + R * std::sin(a1)), (alpha << 24) | 0x5adc96u);
    }

    for (const RadarBlip& b : radar_blips(now, R)) {
        const ImVec2 p = at(C, b.offset);
        if (b.ally) {
            // Drawn before the dot, which then covers the root of the line.
            const float tick = ui::scaled(9);
            list->AddLine(p, ImVec2(p.x + tick * std::sin(b.facing), p.y - tick * std::cos(b.facing)), 0x6effffffu, 1.5f);
        }
        if (b.other_floor) {
            list->AddCircleFilled(p, ui::scaled(4.5f), 0xdc060a08u, 10);
            list->AddCircle(p, ui::scaled(4.5f), b.colour, 10, 1.8f);
        } else {
            list->AddCircleFilled(p, ui::scaled(4), b.colour, 10);
            list->AddCircle(p, ui::scaled(4), 0xc8060a08u, 10, 1);
        }
    }

    draw_radar_icons(list, C, R, project);

    // The cone stays upright because the map turns beneath it. At a field of view of 80 its
    // corners lie about 18 units to each side and 21 up.
    const float phi = radians(radar_cone_half_angle(app->settings.fov)), cone = ui::scaled(28);
    list->AddTriangleFilled(c_px, ImVec2(C.x + cone * std::sin(phi), C.y - cone * std::cos(phi)),
                            ImVec2(C.x - cone * std::sin(phi), C.y - cone * std::cos(phi)), 0x22ffffffu);
    list->AddTriangleFilled(ImVec2(C.x, C.y - ui::scaled(6)), ImVec2(C.x - ui::scaled(4), C.y + ui::scaled(4)),
                            ImVec2(C.x + ui::scaled(4), C.y + ui::scaled(4)), alive ? 0xffffffffu : hud::colour(hud::Grey, 0.8f));
    list->AddCircle(c_px, R, hud::colour(hud::Gold, 0.85f), 64, 1.6f);

    // North is +z. Only the direction of this point is used: it is divided by its length and set 9
    // units inside the rim. The n > 1 test guards that division and also fails for NaN.
    const CanvasPoint north = project(E + eng::Vec3{0, 0, kRadarRange});
    const float n = length(north);
    if (n > 1) {
        const float r = R - ui::scaled(9);
        const ImVec2 p(C.x + r * north.x / n, C.y + r * north.y / n);
        ImFont* font = ui::font_semibold();
        const float size = ui::scaled(11);
        if (font) {
            const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0, "N");
            list->AddText(font, size, ImVec2(p.x - extent.x / 2, p.y - extent.y / 2), hud::colour(hud::Sand), "N");
        }
    }
}

// Takes the caller's projection so that icons land on the same turned map. Points out of range are
// pulled to the rim, so an objective far away still shows its direction.
void GameWorld::draw_radar_icons(ImDrawList* list, CanvasPoint centre, float radius,
                                 const std::function<CanvasPoint(const eng::Vec3&)>& project) const {
    const uint8_t mission = mission_kind();
    const ModeSoldier* mine = mode_soldier(local_id);
    // Asked only by entries of kind 7, which are not shown to these roles. Without an entry for
    // the local soldier it is false.
    const bool undead = mine && (mine->role == ModeRoleHostUndead || mine->role == ModeRoleInfected);
    const float size = ui::scaled(9);
    ImFont* font = ui::font_semibold();
    auto icon = [&](const eng::Vec3& point, const char* letter, uint32_t c) {
        const CanvasPoint o = pulled_in(project(point), radius - ui::scaled(6));
        if (!std::isfinite(o.x) || !std::isfinite(o.y)) return;
        const ImVec2 p = at(centre, o);
        const float h = ui::scaled(5);
        list->AddRectFilled(ImVec2(p.x - h, p.y - h), ImVec2(p.x + h, p.y + h), 0xc8000000u);
        list->AddRect(ImVec2(p.x - h, p.y - h), ImVec2(p.x + h, p.y + h), c, 0, 0, 1.5f);
        if (!font) return;
        const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0, letter);
        list->AddText(font, size, ImVec2(p.x - extent.x / 2, p.y - extent.y / 2), c, letter);
    };
    for (const ModeEntry& e : mode_entries) {
        switch (e.kind) {
            case 0: icon(e.position, e.index == 0 ? "A" : "B", hud::colour(hud::Red)); break;
            case 1:
                if (e.state == 2 || e.state == 3) icon(e.position, "!", 0xff283cffu);
                break;
            case 2:
                if (e.state != 3) icon(e.position, "*", hud::colour(hud::Gold));
                break;
            case 3:
                // Normally just the own side's point is shown; in TakeBack both sides' points are.
                if (e.team == team || mission == MapTraits::TakeBack)
                    icon(e.position, mission == MapTraits::Escape ? "E" : "H", hud::colour(hud::Green));
                break;
            case 4: icon(e.position, e.index == 0 ? "A" : "B", hud::colour(e.team != 0 ? hud::Light : hud::Red)); break;
            case 5:
                icon(e.position, e.index == 1 ? "C" : "S",
                     e.team == TeamRed    ? hud::colour(hud::Red)
                     : e.team == TeamBlue ? hud::colour(hud::Blue)
                                          : hud::colour(hud::Light));
                break;
            case 7:
                if (e.state == 0 && !undead && preview_undead == 0) icon(e.position, "+", hud::colour(hud::Green));
                break;
            case 8:
                if (e.state == 1 || e.state == 2) icon(e.position, "$", hud::colour(hud::Gold));
                break;
            default: break;
        }
    }
    for (const ModeSoldier& m : mode_soldiers) {
        // Drawn after the dots, so it covers them. Side and time since the last attack do not
        // matter here, and a soldier out of range is pinned to the rim.
        if (!(m.effects & 0x10)) continue;
        auto it = soldiers.find(m.id);
        if (it == soldiers.end() || !it->second.alive) continue;
        const CanvasPoint o = pulled_in(project(it->second.position), radius - ui::scaled(4));
        if (!std::isfinite(o.x) || !std::isfinite(o.y)) continue;
        list->AddCircleFilled(at(centre, o), ui::scaled(4.5f), 0xff283cffu, 10);
    }
}

}  // namespace lkv
