#pragma once
// Vector clan emblems drawn into any screen rectangle of a draw list: up to 24 layers, each one
// of 60 shapes (30 polygons made here once, 30 glyphs of the built-in icon set bent into the
// layer's placement) on a 200 x 200 design square. Main thread only.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Game/Rules/emblem.h"

namespace lkv {

inline constexpr int kVectorShapes = 30;
inline constexpr int kEmblemShapes = 60;

// One vector shape in its local square (-1..1 on both axes, y down).
struct EmblemShape {
    std::vector<std::vector<ImVec2>> fills;
    std::vector<std::vector<ImVec2>> strokes;  // open polylines (only the Snowflake has them)

    // Stretches every point onto the local square, each axis on its own; a shape flatter than
    // 0.0001 on either axis stays as it is.
    void normalise();
};

// The icon of glyph shape 30..59; -1 for any other shape.
int emblem_glyph_icon(int shape);

// Draws emblems. Holds the scratch lists a layer is transformed into, kept between calls so a
// warm draw allocates nothing; the shapes themselves are one constant table.
class EmblemRenderer {
public:
    // Every layer (at most 24) into the rectangle, clipped to it; nothing at all without layers,
    // or where the list's clip leaves nothing of the rectangle.
    void draw(ImDrawList* list, const Emblem& emblem, ImVec2 min, ImVec2 max, float opacity);
    // One layer centred at C with R half the design square's side, unclipped.
    void draw_layer(ImDrawList* list, const EmblemLayer& layer, ImVec2 centre, float radius, float opacity);

    // The design-square point of a local point, and back. A layer of width or height 0 has no
    // inside: from_design then gives a point far outside the local square.
    static ImVec2 to_design(const EmblemLayer& layer, float u, float v);
    static ImVec2 from_design(const EmblemLayer& layer, float px, float py);
    static bool hits(const EmblemLayer& layer, float px, float py);
    // The geometry of vector shape 0..29 (any other index gives the Circle).
    static EmblemShape build_shape(int index);
    // The 30 vector shapes, made on first use and never changed.
    static const std::array<EmblemShape, kVectorShapes>& shapes();
    // The layer's colour at an opacity (clamped to 0..1), and its darker shade for glyph lines.
    static uint32_t layer_colour(const EmblemLayer& layer, float opacity);
    static uint32_t darker(uint32_t colour);

private:
    // An emblem as last drawn at a place: its vertices and its indices as written with its first
    // vertex at index base, taken again while the emblem, the place, the clip and the list's ways
    // stay the same.
    struct Drawn {
        Emblem emblem;
        ImVec2 min, max;
        ImVec4 clip;
        float opacity = 0;
        float fringe = 0;
        ImDrawListFlags flags = 0;
        ImTextureID texture{};
        std::vector<ImDrawVert> vertices;
        std::vector<ImDrawIdx> indices;
        ImDrawIdx base = 0;
        uint64_t used = 0;
        int frame = 0;           // the UI frame it was last drawn on
        int frames_running = 0;  // the frames before that one it was drawn on, one after another
        bool compacted = false;
    };
    static constexpr size_t kDrawnKept = 48;
    Drawn* find_drawn(const ImDrawList* list, const Emblem& emblem, ImVec2 min, ImVec2 max, float opacity);
    void keep_drawn(const ImDrawList* list, const Emblem& emblem, ImVec2 min, ImVec2 max, float opacity,
                    int first_vertex, int first_index);

    // A kept draw made smaller without a pixel changing: the triangles with two corners at one
    // point (the layers' transforms make many) left out, as they cover no pixel at any sampling,
    // and the vertices alike in every byte made one.
    void compact(Drawn& drawn);

    std::vector<Drawn> drawn_;
    uint64_t draws_ = 0;
    std::vector<ImVec2> points_;  // the layer's contours, transformed to the screen
    std::vector<int> starts_;     // where each contour starts in points_
    std::vector<int> counts_;     // each contour's point count
    std::vector<const ImVec2*> contours_;
    // compact's scratch: each drawn vertex's first alike (-1 unused), the firsts' new places, the
    // used vertices in sorted order.
    std::vector<int> first_, place_, order_;
};

}  // namespace lkv
