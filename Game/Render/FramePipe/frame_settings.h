#pragma once
// What the App hands the frame pipe each frame, and the player's Fidelity settings with their
// presets. The settings file stores the Fidelity fields under "fidelity_" + the field's name.
#include <cstdint>

#include "Engine/Core/vec3.h"

namespace lkv {

// The Fidelity finishing passes; the switches `fidelity` and `fidelity_found` live in Settings.
struct FidelitySettings {
    int32_t shade = 2;
    float shade_strength = 0.55f;
    float shade_radius = 48.0f;
    bool glow = true;
    float glow_strength = 0.20f;
    float glow_threshold = 0.80f;
    bool shafts = false;
    float shafts_strength = 0.50f;
    bool lights = true;
    float lights_strength = 1.00f;
    float shine = 1.00f;
    bool coronas = false;
    bool reflections = false;
    bool water = false;
    bool clouds = false;
    bool sun = true;
    float corona = 0.60f;
    int32_t curve = 1;
    float exposure = 1.00f;
    float saturation = 1.04f;
    float contrast = 1.03f;
    float sharpen = 0.25f;
    float vignette = 0.12f;
    bool dither = true;
    bool smooth_edges = true;
    float render_scale = 1.00f;

    // Index 0..3 of the matching preset (exposure, dither, smooth edges and render scale are not
    // part of a preset), -1 when none matches.
    int32_t preset() const;
    // Floats compare ordered: a NaN field makes two records unequal.
    bool operator==(const FidelitySettings& other) const;
};

// The presets: 0 subtle (the defaults), 1 rich, 2 cinematic, 3 clean; an index outside is clamped.
constexpr int32_t kFidelityPresetCount = 4;
FidelitySettings fidelity_preset(int32_t index);

// One frame's picture as the App asks for it.
struct FrameSettings {
    int32_t width = 1600, height = 900;  // the picture; the frame pipe clamps it to 16..8192
    int32_t samples = 1;                 // multisampling; clamped to 1..8, then to the card's
    bool fidelity = false;
    FidelitySettings settings;
    // Where the picture goes on the back buffer (pixels); a width or height <= 0 is the whole.
    float window[4] = {0, 0, 0, 0};
};

// The sun (or moon) of the frame, for the glints, the sky body and the shafts.
struct FrameSun {
    eng::Vec3 light_dir{0, -1, 0};  // the way its light travels; any length
    eng::Vec3 colour{1, 1, 1};
    eng::Vec3 body_dir{0, 1, 0};  // from the eye toward the body shown; any length
    bool moon = false;
};

}  // namespace lkv
