// Crosshair and hit marker, the hit-zone figure, the damage arrow and the damage numbers.
#include <algorithm>
#include <cmath>

#include "Game/Client/App/app.h"
#include "Game/Render/World/camera.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/crosshair.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Match/hud_art.h"
#include "Game/UI/Match/hud_elements.h"

namespace lkv {

using match_hud::rgba;

namespace {

// A world point on the canvas through the frame's camera; false behind it or off screen.
bool project_to_canvas(const GameWorld& world, const eng::Vec3& point, ImVec2& out) {
    // Projection into canvas units; out is written only on success, so a caller must not read it
    // after false.
    float w = 0;
    const eng::Vec3 clip = transform_point(point, world.camera.view_proj, &w);
    // The negated test also turns away a NaN w, and the 0.001 floor keeps the divisions below from
    // blowing up for points level with or behind the camera.
    if (!(w > 0.001f) || !std::isfinite(clip.x) || !std::isfinite(clip.y)) return false;
    // Dividing by w gives -1..1 across the view: x of 0.5 on a canvas 1000 wide lands at 750. The
    // y line subtracts because canvas y grows downwards, so +1 is the top edge.
    const float x = (clip.x / w * 0.5f + 0.5f) * ui::canvas_width();
    const float y = (0.5f - clip.y / w * 0.5f) * ui::canvas_height();
    if (!(x >= 0 && x <= ui::canvas_width() && y >= 0 && y <= ui::canvas_height())) return false;
    out = ImVec2(x, y);
    return true;
}

}  // namespace

// The crosshair and the hit marker share the first return, so a dead or scoped player sees
// neither. The gap is worked out from the current spread, the field of view and the canvas height,
// then eased towards that target under the key "xh" rather than jumping to it.
void draw_aim(const GameWorld& world, double now) {
    if (!world.alive || world.scoped) return;
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const float cw = ui::canvas_width(), ch = ui::canvas_height();
    const float target = match_hud::crosshair_gap(world.current_spread(0.6f), world.camera.fov, ch);
    const float gap = ui::ease_to("xh", target, 0.06f);
    const ui::CanvasRect rect = ui::canvas_rect();
    const int32_t* size = world.app->render_size;
    const float aspect = size[1] > 0 ? float(size[0]) / float(size[1]) : 1.7777778f;
    // Canvas shape over render shape: a 16:9 canvas showing a 4:3 render gives 1.778 / 1.333 =
    // 1.333. The floors prevent a division by zero and the clamp keeps odd window sizes within 0.5
    // to 2.
    const float stretch = std::clamp((rect.width / std::max(rect.height, 1.0f)) / std::max(aspect, 0.1f), 0.5f, 2.0f);
    const ImVec2 centre = ui::to_screen(cw / 2, ch / 2);
    ui::draw_crosshair(dl, centre, ui::canvas_scale(), world.app->settings.crosshair, gap, stretch);

    const match_hud::HitMarker marker = match_hud::hit_marker(now, world.hit_given_time, world.kill_effect_time);
    if (!marker.shown) return;
    const uint32_t colour = marker.kill ? rgba(255, 70, 50, marker.alpha) : rgba(255, 255, 255, marker.alpha);
    // AddLine takes screen pixels and centre is already in them, so the marker's canvas lengths
    // are scaled here. The four strokes run outwards along the diagonals: with f = 10 and a = 7
    // the lower right one goes from +10 to +17 on both axes, leaving the middle open.
    const float f = ui::scaled(marker.offset), a = ui::scaled(7);
    for (int sx : {-1, 1}) {
        for (int sy : {-1, 1}) {
            dl->AddLine(ImVec2(centre.x + sx * f, centre.y + sy * f),
                        ImVec2(centre.x + sx * (f + a), centre.y + sy * (f + a)), colour, 2);
        }
    }
}

void draw_hit_zone(const GameWorld& world, double now) {
    const match_hud::ZoneLook look =
        match_hud::hit_zone_look(world.hit_marker_kind, world.hit_marker_kill != 0, now - world.hit_marker_time);
    // An empty name is how hit_zone_look says there is nothing to show for this kind and age.
    if (look.picture.empty()) return;
    const float cw = ui::canvas_width(), ch = ui::canvas_height();
    // A missing figure still takes its place (the kit's placeholder).
    ui::draw_image(ImGui::GetBackgroundDrawList(), match_hud::menu_picture(look.picture), cw - 124, 0.34f * ch, 96, 146,
                   match_hud::with_alpha(0xffffffffu, look.alpha));
}

void draw_damage_arrow(const GameWorld& world, double now) {
    const double age = now - world.hurt_time;
    // Written as a negated range so that a NaN age, or a hurt time still ahead of the clock, draws
    // nothing either.
    if (!(age >= 0 && age <= 1.2) || !world.alive) return;
    const eng::Vec3 at = world.move_state.position;
    // Only the ground offset (x and z) and the player's yaw choose the arrow; a height difference
    // plays no part. A negative sector means no arrow.
    const int sector = match_hud::arrow_sector(world.hurt_point.x - at.x, world.hurt_point.z - at.z, world.yaw);
    ui::UiArt* art = ui::art();
    if (sector < 0 || !art) return;
    const ui::Image picture = art->glow_image(kv1::data::Kind::menu, match_hud::arrow_picture(sector));
    if (!picture.texture) return;
    const float cw = ui::canvas_width(), ch = ui::canvas_height();
    // The height is fixed at 420 and the width follows the picture's ratio: 512 by 256 gives 840.
    // Half of each is taken off below to centre it on the canvas.
    const float w = picture.width * 420 / std::max(picture.height, 1.0f);
    ui::draw_image(ImGui::GetBackgroundDrawList(), picture, cw / 2 - w / 2, ch / 2 - 210, w, 420,
                   match_hud::with_alpha(0xffffffffu, match_hud::arrow_alpha(age)));
}

void draw_damage_numbers(GameWorld& world, double now) {
    auto& anchors = hud_cache(world).damage_anchors;
    // Expired numbers and their anchors go together and before the drawing loop, so the cache
    // doesn't keep positions for numbers that no longer exist.
    for (const uint32_t id : world.drop_old_damage_numbers(now)) anchors.erase(id);
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    for (const auto& [id, number] : world.damage_dealt) {
        // The anchor follows the target only while he lives. Once he is dead or gone from the
        // soldiers map the last stored position stays, so the number hangs where he was; a target
        // with no anchor yet is skipped below.
        if (const auto s = world.soldiers.find(id); s != world.soldiers.end() && s->second.alive)
            anchors[id] = s->second.position + eng::Vec3{0, world.move_params.height(s->second.action_flags) + 26, 0};
        const auto anchor = anchors.find(id);
        ImVec2 p;
        if (anchor == anchors.end() || !project_to_canvas(world, anchor->second, p)) continue;
        // One fade, counted from the latest hit, drives the total, the line and every hit above
        // it, so a new hit refreshes the whole stack.
        const float g = match_hud::damage_fade(now - number.last);
        const std::string total = std::to_string(number.total);
        const uint32_t gold = rgba(255, 222, 96, 255 * g);
        ui::draw_text(dl, ui::font_display(), 28, p.x + 1.5f, p.y - 28 + 1.5f, rgba(0, 0, 0, 200 * g), total, 1);
        ui::draw_text(dl, ui::font_display(), 28, p.x, p.y - 28, gold, total, 1);
        if (number.hits.size() <= 1) continue;
        dl->AddLine(ui::to_screen(p.x - 22, p.y - 30), ui::to_screen(p.x + 22, p.y - 30), gold, ui::scaled(1.5f));
        // Hits are walked from the back of the list, so the last entry sits nearest the total and
        // earlier ones climb by 20. With p.y at 300 the total is at 272, the last hit at 248 and
        // the one before it at 228.
        float top = p.y - 28 - 24;
        for (auto hit = number.hits.rbegin(); hit != number.hits.rend(); ++hit) {
            const float size = match_hud::hit_pop_size(now - hit->time);
            const std::string amount = std::to_string(hit->amount);
            ui::draw_text(dl, ui::font_display(), size, p.x + 1.2f, top + 1.2f, rgba(0, 0, 0, 200 * g), amount, 1);
            ui::draw_text(dl, ui::font_display(), size, p.x, top,
                          hit->head ? rgba(255, 196, 60, 255 * g) : rgba(240, 240, 236, 255 * g), amount, 1);
            top -= 20;
        }
    }
}

}  // namespace lkv
