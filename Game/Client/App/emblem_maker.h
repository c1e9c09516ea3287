#pragma once
// The emblem maker's working copy of a clan mark, kept in the UI state between frames: the mark,
// the selection and drag, the palette tab, the undo and redo history (layer lists only; the three
// picture numbers are not part of it) and the colour-code field. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Game/Rules/emblem.h"

namespace lkv {

class App;

struct EmblemMaker {
    using Layers = std::vector<EmblemLayer>;
    static constexpr size_t kHistory = 64;

    bool open = false;
    uint8_t purpose = 0;  // 0: Confirm fills the founding form; 1: Confirm sends the clan's mark
    Emblem mark;
    int32_t selected = -1;
    int32_t drag = 0;  // 0 none, 1 move, 2 size, 3 turn
    float grab[2] = {0, 0};       // a move's layer centre minus the pointer, design units
    float canvas[4] = {0, 0, 0, 0};  // the canvas as last drawn: min x, min y, max x, max y (pixels)
    int32_t tab = 0;  // palette: 0 shapes, 1 pictures
    std::vector<Layers> undo_stack;  // oldest first
    std::vector<Layers> redo_stack;  // the most recently undone last
    bool gesture = false;
    std::string colour_text;
    uint32_t colour_text_source = 0;

    // Opens the maker on a copy of the mark (a mark without shapes gets a starter emblem seeded
    // from the App's clock), with a fresh history.
    static void load(App& app, const Emblem& mark, uint8_t purpose);
    // The same at a given clock (seconds).
    void load_at(double now, const Emblem& mark, uint8_t purpose);
    // A three-layer starter emblem; background 1, frame 0, symbol 1.
    static Emblem surprise(uint32_t seed);
    static bool same_layers(const Layers& a, const Layers& b);
    // One step back or forward; `moved` is set when the history moved.
    void undo(bool& moved);
    void redo(bool& moved);
    // The end of a maker frame: the layers as the frame began, whether the history moved in it and
    // whether the primary button is still down.
    void record_step(const Layers& frame_start, bool moved, bool button_down);
};

// The whole milliseconds of a clock in seconds, low 32 bits: the starter emblems' seeds.
uint32_t clock_millis(double seconds);

}  // namespace lkv
