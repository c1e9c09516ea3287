// The "system" tab's Crosshair page (shape presets, colours, a live preview on three
// backgrounds) and its Fidelity page (the finishing passes with their looks).
#include <imgui.h>

#include <cmath>
#include <numbers>

#include "Engine/Core/strings.h"
#include "Game/UI/Kit/crosshair.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Options/options_ids.h"
#include "Game/UI/Options/options_logic.h"
#include "Game/UI/Options/options_pages.h"

namespace lkv {

namespace {

const char* const kOffOn[] = {"Off", "On"};
// The position in this list is the number kept in f.shade, with 0 for Off. The Strength and Reach
// sliders rely on that when they test shade > 0, so Off has to stay first.
const char* const kShade[] = {"Off", "Low", "Medium", "High"};
const char* const kCurves[] = {"As drawn", "Soft", "Filmic"};

// A value shown and stepped as a whole number, kept as a float.
void whole_trackbar(int id, float x, float y, float x_end, const char* label, int32_t& member, float minimum,
                    float maximum) {
    // The trackbar works on a float copy, and the member is written only when the trackbar reports
    // a change. A stored value outside the range therefore survives being looked at.
    float v = float(member);
    if (options_trackbar(id, x, y, x_end, label, v, minimum, maximum, "%.0f")) {
        // Rounds before clamping, so 59.6 on a 60 to 255 bar becomes 60. The limits are cast to
        // long because lround returns long and std::clamp needs one type for its three arguments.
        member = int32_t(std::clamp(std::lround(v), long(minimum), long(maximum)));
    }
}

// A checkbox with a trackbar beside it, from bar_left to x_end.
void switched_bar(int id, int bar_id, float x, float y, float bar_left, float x_end, const char* caption,
                  bool& flag, float& value, float minimum, float maximum, const char* format, bool enabled,
                  const char* hint) {
    // The checkbox comes first so that the bar's enabled test reads the flag after a click has
    // changed it. The hint belongs to the checkbox; the bar gets none.
    ui::checkbox(id, x, y, caption, &flag, enabled, hint);
    ui::trackbar(bar_id, bar_left, y, x_end, y + 18, &value, minimum, maximum, format, enabled && flag);
}

}  // namespace

void crosshair_page(App& app) {
    // The page edits the working copy, not app.settings. Both e and c are references, so a change
    // made by one widget is seen by the widgets after it in the same frame.
    Settings& e = app.ui_state->settings_edit;
    Crosshair& c = e.crosshair;
    ui::bullet(198, 238, 500, "SHAPE");
    // A negative result means the present values match no preset, which is shown as "Your own". It
    // is read before the stepper runs, so after a step the new name appears one frame later.
    const int32_t preset = c.shape();
    ui::label(198, 262, 300, 280, "Start from", kLabelOn);
    const int step = ui::stepper(kCrosshairShape, 302, 262, 500, 280, preset >= 0 ? crosshair_shape_name(preset) : "Your own");
    // A step of 0 means no click, and then the crosshair is left alone. After a step the sliders
    // below already show the new shape, since they read c afterwards.
    if (step != 0) c = apply_crosshair_shape(c, step_crosshair_preset(preset, step));
    ui::tour_spot_page("Start from >", 487, 262, 500, 280);
    ui::checkbox(kCrosshairLines, 198, 286, "Lines", &c.lines);
    ui::checkbox(kCrosshairUpperLine, 348, 286, "Upper line", &c.upper_line, c.lines, "Off: a T, clear above the centre");
    options_trackbar(kCrosshairLength, 198, 308, 500, "  Length", c.length, 1, 30, "%.0f", c.lines);
    // Lines and ring share the thickness and the gap, so these two bars stay live while either is
    // on. Length belongs to the lines alone.
    options_trackbar(kCrosshairThickness, 198, 330, 500, "  Thickness", c.thickness, 1, 6, "%.0f", c.lines || c.ring);
    options_trackbar(kCrosshairGap, 198, 352, 500, "  Gap", c.gap, 0, 20, "%.0f", c.lines || c.ring);
    switched_bar(9276, 9277, 198, 376, 302, 500, "Dot", c.dot, c.dot_size, 0.5f, 6, "%.1f", true, nullptr);
    switched_bar(9278, 9279, 198, 398, 302, 500, "Ring", c.ring, c.ring_size, 1, 30, "%.0f", true, nullptr);
    ui::checkbox(kCrosshairDarkEdge, 198, 422, "Dark edge", &c.dark_edge, true,
                 "A dark outline, so it shows against a bright wall or the sky");
    ui::checkbox(kCrosshairOpensWithAim, 348, 422, "Opens with your aim", &c.opens_with_aim, true,
                 "It spreads as your aim loosens: running, in the air, firing. Off: it stands still");
    note(198, 448, 500, "Yours to shape, and free: nothing here is bought.");
    // Runs after the shape widgets have written and before the preview reads c, so the preview
    // draws the tidied shape. Colour changes made further down reach it on the next frame.
    tidy_crosshair(c);

    ui::bullet(524, 238, 826, "COLOUR");
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (int32_t i = 0; i < kCrosshairColourCount; ++i) {
        const CrosshairColour& colour = crosshair_colour(i);
        // Each swatch is 30 wide with a gap of 7: number 0 spans 524 to 554 and number 1 spans 561
        // to 591. Eight fit before the column ends at 826, the last ending at 813.
        const float l = 524 + 37.0f * float(i), t = 262, r = 554 + 37.0f * float(i), b = 280;
        bool hovered = false;
        const bool clicked = ui::region(kCrosshairColourFirst + i, l, t, r, b, &hovered);
        ui::fill(l, t, r, b, IM_COL32(colour.r, colour.g, colour.b, 255));
        // Opacity is left out of the match, so a swatch stays marked while the Opacity bar moves.
        // A mixed colour that equals no swatch leaves the whole row unmarked.
        const bool chosen = c.r == colour.r && c.g == colour.g && c.b == colour.b;
        if (chosen) {
            ui::frame_line(list, l, t, r, b, 0xffffffff, std::max(2.0f, ui::page_dx(2)));
        } else {
            ui::frame_line(list, l, t, r, b, hovered ? 0xffc4c8c8 : 0xff121414);
        }
        if (hovered) ImGui::SetTooltip("%s", colour.name);
        if (clicked) {
            c.r = colour.r;
            c.g = colour.g;
            c.b = colour.b;
            ui::play_click();
        }
    }
    whole_trackbar(9292, 524, 288, 826, "Red", c.r, 0, 255);
    whole_trackbar(9293, 524, 310, 826, "Green", c.g, 0, 255);
    whole_trackbar(9294, 524, 332, 826, "Blue", c.b, 0, 255);
    // The range starts at 60, so this bar cannot make the crosshair fully transparent.
    whole_trackbar(9295, 524, 354, 826, "Opacity", c.a, 60, 255);

    ui::bullet(524, 382, 826, "PREVIEW");
    ui::shade(524, 404, 826, 508);
    // Clips one unit inside the shaded box, so a wide crosshair cannot paint over the page around
    // it. It needs the matching pop_clip below, or the later notes would be clipped too.
    ui::push_clip(525, 405, 825, 507);
    ui::fill(525, 405, 625, 507, 0xff1d2122);
    ui::fill(625, 405, 725, 507, 0xff7c8d96);
    ui::fill(725, 405, 825, 507, 0xffe8c8a8);
    float spread = 0;
    const double phase = std::fmod(app.now, 3.2);
    // One round lasts 3.2: still up to 2.0, then half a sine wave over the remaining 1.2. At phase
    // 2.6 the sine is 1 and the spread 12; at 3.2 it is back to 0, so the loop closes without a
    // jump.
    if (c.opens_with_aim && phase > 2.0) spread = 12.0f * float(std::sin((phase - 2.0) / 1.2 * std::numbers::pi));
    // The centres of the three 100-wide backgrounds; 456 is halfway between their top and bottom,
    // 405 and 507.
    for (const float x : {575.0f, 675.0f, 775.0f}) {
        ui::draw_crosshair(list, ui::page_point(x, 456), ui::ui_scale(), c, spread);
    }
    ui::pop_clip();
    note(524, 511, 826, "The size it has in a match, on this screen.");
}

void fidelity_page(App& app) {
    Settings& e = app.ui_state->settings_edit;
    FidelitySettings& f = e.fidelity_settings;
    ui::bullet(198, 238, 500, "FIDELITY");
    // The choice widget works on a list position, so the bool passes through an int and is written
    // back on a change.
    int32_t on = e.fidelity ? 1 : 0;
    if (options_choice(kFidelityOn, 198, 262, 500, "Fidelity", on, kOffOn)) e.fidelity = on == 1;
    // Read after the choice above, so switching Fidelity off greys the rest in the same frame. The
    // settings below keep their values while disabled.
    const bool live = e.fidelity;
    const int32_t look = f.preset();
    ui::label(198, 284, 300, 302, "Look", live ? kLabelOn : kLabelOff);
    const int step = ui::stepper(kFidelityPreset, 302, 284, 500, 302, look >= 0 ? fidelity_preset_name(look) : "Your own", live);
    // Replaces the settings before the widgets below are drawn, so they show the new look at once.
    // The name beside the stepper follows on the next frame.
    if (step != 0) f = apply_look(f, step_look(look, step));
    options_choice(kFidelityShade, 198, 308, 500, "Contact shadow", f.shade, kShade, live);
    options_trackbar(kFidelityShadeStrength, 198, 330, 500, "  Strength", f.shade_strength, 0, 1.5f, "%.2f", live && f.shade > 0);
    options_trackbar(kFidelityShadeReach, 198, 352, 500, "  Reach", f.shade_radius, 16, 160, "%.0f cm", live && f.shade > 0);
    ui::checkbox(kFidelityLights, 198, 376, "Lights on surfaces", &f.lights, live,
                 "A muzzle flash, a grenade's blast and the map's lamps light what they are next to, and glint off "
                 "tile, metal and glass");
    options_trackbar(kFidelityLightsStrength, 198, 398, 500, "  Strength", f.lights_strength, 0, 2, "%.2f", live && f.lights);
    options_trackbar(kFidelityShine, 198, 420, 500, "  Shine", f.shine, 0, 2, "%.2f", live && f.lights);
    ui::checkbox(kFidelityCoronas, 198, 444, "Lamp coronas", &f.coronas, live,
                 "A corona at each of the map's lamps: a headlight, a spot, a bulb");
    ui::checkbox(kFidelityReflections, 348, 444, "Reflections", &f.reflections, live,
                 "What shines mirrors the picture: tiled floors, steel, water");
    ui::checkbox(kFidelityWater, 198, 466, "Water", &f.water, live, "Water drawn as water: rippling, mirroring the sky above it");
    ui::checkbox(kFidelityClouds, 348, 466, "Clouds", &f.clouds, live, "Cloud drifting over the map's own sky, in the map's own light");
    switched_bar(9363, 9364, 198, 490, 322, 500, "Sun and moon", f.sun, f.corona, 0, 1.5f, "%.2f", live,
                 "The sun's disc where the map's light comes from (the moon, in tonight's phase, when the room's "
                 "hour is night); the slider is its corona");
    switched_bar(9348, 9349, 198, 512, 322, 500, "Light shafts", f.shafts, f.shafts_strength, 0, 1.5f, "%.2f", live,
                 "Sunlight past rooftops and through gaps, looking toward the map's own sun");
    note(198, 536, 500, "A map's light and hour are always its own.");

    ui::bullet(524, 238, 826, "PICTURE");
    options_choice(kFidelityHighlights, 524, 262, 826, "Highlights", f.curve, kCurves, live);
    options_trackbar(kFidelityExposure, 524, 284, 826, "Exposure", f.exposure, 0.5f, 2, "%.2f", live);
    options_trackbar(kFidelitySaturation, 524, 306, 826, "Saturation", f.saturation, 0, 2, "%.2f", live);
    options_trackbar(kFidelityContrast, 524, 328, 826, "Contrast", f.contrast, 0.5f, 1.5f, "%.2f", live);
    options_trackbar(kFidelitySharpening, 524, 350, 826, "Sharpening", f.sharpen, 0, 1, "%.2f", live);
    options_trackbar(kFidelityVignette, 524, 372, 826, "Vignette", f.vignette, 0, 1, "%.2f", live);
    switched_bar(9345, 9346, 524, 396, 648, 826, "Glow", f.glow, f.glow_strength, 0, 1, "%.2f", live,
                 "A glow off the brightest light: the sky, a lamp, a muzzle flash");
    options_trackbar(kFidelityGlowThreshold, 524, 418, 826, "  Threshold", f.glow_threshold, 0.4f, 1.2f, "%.2f", live && f.glow);
    ui::checkbox(kFidelitySmoothEdges, 524, 442, "Smooth edges", &f.smooth_edges, live,
                 "Edges softened after the picture is drawn (FXAA), on top of anti-aliasing");
    ui::checkbox(kFidelityDither, 674, 442, "Smooth gradients", &f.dither, live, "A fine dither, so a glow or a vignette does not band");
    // The index is for display: a stored scale that is not in the list stays as it is until the
    // player picks an entry.
    int32_t scale = render_scale_index(f.render_scale);
    if (options_choice(kFidelityRenderScale, 524, 466, 826, "Render scale", scale, kRenderScaleTexts, live)) {
        f.render_scale = kRenderScales[size_t(scale)];
    }
    // A NaN or infinite stored scale counts as 1 here, because lround has no usable result for it.
    // The stored value itself is not changed.
    const float s = std::isfinite(f.render_scale) ? f.render_scale : 1.0f;
    // For example 1920 at scale 0.5 gives 960. The limits of 16 and 8192 keep the note sensible
    // for extreme scales.
    const auto scaled = [s](int32_t v) { return std::clamp(int32_t(std::lround(double(v) * s)), 16, 8192); };
    note(524, 488, 826,
         eng::format("The match is drawn at %d x %d%s.", scaled(app.render_size[0]), scaled(app.render_size[1]),
                     s < 0.99f ? ", then enlarged" : s > 1.01f ? ", then made finer" : ""));
    // The three closing lines stand 15 apart, starting at 511. With a world loaded an extra note
    // takes the space at 503, and they move down to start at 526.
    float y = 511;
    if (app.world) {
        note(524, 503, 826, "What you change shows in the match behind this.");
        y = 526;
    }
    note(524, y, 826, "A light is drawn only while its source is in your");
    note(524, y + 15, 826, "own sight: Fidelity shows nothing the plain game");
    note(524, y + 30, 826, "would not.");
}

}  // namespace lkv
