/*
 * Keeps an editable copy of a clan mark, with undo and redo held as whole snapshots of its layer
 * list. Loading replaces the copy and empties both stacks, filling in a starter emblem's layers
 * where the mark has none. Undo and redo move one snapshot across, the current layers going to the
 * other stack. At the end of a frame record_step compares the layers with those at its start and
 * decides whether a new step begins.
 */
#include "Game/Client/App/emblem_maker.h"

#include "Game/Client/App/app.h"

namespace lkv {

uint32_t clock_millis(double seconds) {
    // The negated test sends NaN to 0 along with zero and negative clocks.
    if (!(seconds > 0)) return 0;
    const double ms = seconds * 1000.0;
    if (ms >= 18446744073709551615.0) return 0xffffffffu;
    return uint32_t(uint64_t(ms));
}

void EmblemMaker::load(App& app, const Emblem& source, uint8_t why) { app.ui_state->emblem.load_at(app.now, source, why); }

void EmblemMaker::load_at(double now, const Emblem& source, uint8_t why) {
    mark = source;
    // Only the layers come from the starter; background, frame and symbol stay the source's.
    if (mark.layers.empty()) mark.layers = surprise(clock_millis(now)).layers;
    selected = int32_t(mark.layers.size()) - 1;
    drag = 0;
    undo_stack.clear();
    redo_stack.clear();
    gesture = false;
    purpose = why;
    open = true;
}

Emblem EmblemMaker::surprise(uint32_t seed) {
    static constexpr uint8_t kBackgrounds[] = {23, 0, 13, 11, 5, 14};
    static constexpr uint8_t kBase[][3] = {{26, 44, 96}, {128, 22, 22}, {20, 20, 18},
                                           {40, 130, 120}, {60, 60, 58}, {70, 40, 110}};
    static constexpr uint8_t kAccent[][3] = {{224, 196, 110}, {255, 255, 255}, {244, 226, 80},
                                             {202, 228, 80}, {90, 200, 236}, {236, 146, 38}};
    static constexpr uint8_t kSymbols[] = {15, 25, 27, 24, 21, 18, 20, 22, 7, 16, 28, 29,
                                           26, 17, 30, 31, 33, 41, 44, 43, 34, 46, 52};
    uint32_t s = seed;
    // Each draw advances `s`, so reordering the draws changes the emblem a seed gives. Seed 0
    // makes `s` 1013904223, shifted to 3960563, which modulo 6 is index 5: shape 14.
    auto next = [&s](uint32_t length) {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) % length;
    };
    const uint8_t background = kBackgrounds[next(6)];
    const uint8_t* base = kBase[next(6)];
    const uint8_t* accent = kAccent[next(6)];
    const uint8_t symbol = kSymbols[next(23)];

    auto layer = [](uint8_t shape, uint8_t y, uint8_t size, const uint8_t* rgb, uint8_t flags) {
        EmblemLayer l;
        l.shape = shape;
        l.x = 100;
        l.y = y;
        l.width = l.height = size;
        l.rotation = 0;
        l.red = rgb[0];
        l.green = rgb[1];
        l.blue = rgb[2];
        l.alpha = 255;
        l.flags = flags;
        return l;
    };
    Emblem out;
    out.background = 1;
    out.frame = 0;
    out.symbol = 1;
    out.layers = {layer(background, 100, 190, base, 0), layer(background, 100, 172, accent, 3),
                  layer(symbol, background == 23 ? 92 : 100, 96, accent, 0)};
    return out;
}

bool EmblemMaker::same_layers(const Layers& a, const Layers& b) { return a == b; }

void EmblemMaker::undo(bool& moved) {
    // `moved` is left alone when there is nothing to undo, so the caller clears it beforehand.
    if (undo_stack.empty()) return;
    redo_stack.push_back(mark.layers);
    mark.layers = std::move(undo_stack.back());
    undo_stack.pop_back();
    moved = true;
}

void EmblemMaker::redo(bool& moved) {
    if (redo_stack.empty()) return;
    undo_stack.push_back(mark.layers);
    mark.layers = std::move(redo_stack.back());
    redo_stack.pop_back();
    moved = true;
}

void EmblemMaker::record_step(const Layers& frame_start, bool moved, bool button_down) {
    // A frame that moved through the history is skipped, or the undo itself would be recorded and
    // empty the redo stack.
    if (!moved && !same_layers(mark.layers, frame_start)) {
        // Only the first changed frame of a drag saves its starting layers; later ones join that
        // step until the button is up.
        if (!gesture) {
            undo_stack.push_back(frame_start);
            if (undo_stack.size() > kHistory) undo_stack.erase(undo_stack.begin());
            redo_stack.clear();
        }
        gesture = true;
    }
    if (!button_down) gesture = false;
}

}  // namespace lkv
