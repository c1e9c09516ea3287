#pragma once
// Inside the social layer: what the emblem maker's pointer, keys and buttons do to the working
// mark, apart from drawing. Design units throughout (the 200 x 200 square).
#include <imgui.h>

#include <cstdint>
#include <string_view>

#include "Game/Client/App/emblem_maker.h"

namespace lkv::maker {

// The four corners of a layer's box and its turning ring, in design units.
void corners(const EmblemLayer& layer, ImVec2 out[4]);
ImVec2 ring_handle(const EmblemLayer& layer);
// A primary click at a design point: the selected layer's ring (within 8) turns it, a corner
// (within 7) sizes it; otherwise the topmost layer whose box holds the point is selected and
// moved; a miss selects nothing. Returns the drag mode begun (0 none).
int start_drag(EmblemMaker& maker, ImVec2 pointer);
// One frame of a running drag on the selected layer.
void apply_turn(EmblemLayer& layer, ImVec2 pointer, bool snap);
void apply_size(EmblemLayer& layer, ImVec2 pointer, bool keep_ratio);
void apply_move(EmblemLayer& layer, const float grab[2], ImVec2 pointer);
void wheel_turn(EmblemLayer& layer, float wheel);
// x and y moved by a step, each kept within 0..200.
void nudge(EmblemLayer& layer, int dx, int dy);
// The selected layer off; the selection becomes the one now at its place or below, -1 when none.
void remove_selected(EmblemMaker& maker);
// A copy right above the selected layer, 10 units to the right and down (200 at most); false at
// 24 layers or without a selection.
bool copy_selected(EmblemMaker& maker);
// A new layer of the shape on top, in the selected layer's colour or white; false at 24 layers.
bool add_shape(EmblemMaker& maker, uint8_t shape);
// Swaps the selected layer with the one above (+1) or below (-1); the selection follows.
bool restack(EmblemMaker& maker, int direction);
// "#RRGGBB" or "RRGGBB" (either case; spaces around it ignored) as red << 16 | green << 8 | blue.
bool parse_colour_code(std::string_view text, uint32_t* rgb);
uint32_t rgb_of(const EmblemLayer& layer);
void set_rgb(EmblemLayer& layer, uint32_t rgb);
// Keeps the selection within -1..count - 1.
void clamp_selection(EmblemMaker& maker);

}  // namespace lkv::maker
