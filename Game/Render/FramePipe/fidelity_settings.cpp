/*
 * Builds the numbered fidelity presets and works out which preset, if any, a set of settings
 * matches. The match rebuilds each preset and compares it field by field, so nothing has to
 * remember which preset was chosen.
 */
#include <algorithm>

#include "Game/Render/FramePipe/frame_settings.h"

namespace lkv {

FidelitySettings fidelity_preset(int32_t index) {
    FidelitySettings f;  // the defaults are the first preset
    // An index out of range picks the nearest preset: -1 gives the first and a large number the
    // last.
    switch (std::clamp(index, 0, kFidelityPresetCount - 1)) {
        case 1:
            f.shade = 3, f.shade_strength = 0.8f, f.shade_radius = 64;
            f.glow_strength = 0.35f, f.glow_threshold = 0.72f;
            f.shafts = true, f.shafts_strength = 0.6f;
            f.lights_strength = 1.3f, f.shine = 1.4f, f.corona = 0.9f, f.curve = 1;
            f.saturation = 1.1f, f.contrast = 1.06f, f.sharpen = 0.35f, f.vignette = 0.15f;
            break;
        case 2:
            f.shade = 3, f.shade_strength = 0.9f, f.shade_radius = 72;
            f.glow_strength = 0.45f, f.glow_threshold = 0.68f;
            f.shafts = true, f.shafts_strength = 0.8f;
            f.lights_strength = 1.5f, f.shine = 1.6f, f.corona = 1.2f, f.curve = 2;
            f.saturation = 0.94f, f.contrast = 1.1f, f.sharpen = 0.2f, f.vignette = 0.35f;
            break;
        case 3:
            // The strengths of the switched-off effects keep their defaults. They still count in
            // the comparison, so changing one of them means the settings no longer match this
            // preset.
            f.shade = 0, f.glow = false, f.lights = false, f.sun = false, f.curve = 0;
            f.saturation = 1.0f, f.contrast = 1.0f, f.sharpen = 0.3f, f.vignette = 0.0f;
            break;
        default: break;
    }
    return f;
}

int32_t FidelitySettings::preset() const {
    for (int32_t i = 0; i < kFidelityPresetCount; ++i) {
        // These four fields are not set by any preset, so they are copied over before comparing
        // and a change to them does not lose the match.
        FidelitySettings p = fidelity_preset(i);
        p.exposure = exposure;
        p.dither = dither;
        p.smooth_edges = smooth_edges;
        p.render_scale = render_scale;
        // Exact float comparison works for untouched settings, since both sides hold the same
        // constants.
        if (p == *this) return i;
    }
    return -1;
}

// A new field has to be added here too, or preset() would still report a match after that field
// was changed.
bool FidelitySettings::operator==(const FidelitySettings& o) const {
    return shade == o.shade && shade_strength == o.shade_strength &&
           shade_radius == o.shade_radius && glow == o.glow && glow_strength == o.glow_strength &&
           glow_threshold == o.glow_threshold && shafts == o.shafts &&
           shafts_strength == o.shafts_strength && lights == o.lights &&
           lights_strength == o.lights_strength && shine == o.shine && coronas == o.coronas &&
           reflections == o.reflections && water == o.water && clouds == o.clouds &&
           sun == o.sun && corona == o.corona && curve == o.curve && exposure == o.exposure &&
           saturation == o.saturation && contrast == o.contrast && sharpen == o.sharpen &&
           vignette == o.vignette && dither == o.dither && smooth_edges == o.smooth_edges &&
           render_scale == o.render_scale;
}

}  // namespace lkv
