#pragma once
// What the current kit context holds (local to the kit: the kit's files reach it through kit()).
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/kit_context.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/tour_sink.h"

namespace lkv::ui {

struct KitState {
    // ---- canvas.cpp ----
    struct Canvas {
        CanvasRect display{0, 0, kCanvasWidth, kCanvasHeight};
        float width = kCanvasWidth, height = kCanvasHeight;
        float scale = 1;
        ImVec2 offset{0, 0};
        bool fill = false;
    } canvas;
    ImFont* const* fonts = nullptr;
    UiArt* art = nullptr;
    double time = 0;
    std::function<void()> click;

    // ---- draw.cpp ----
    // When each timer key was first asked for, in kit time.
    std::map<std::string, double, std::less<>> first_seen;
    // The on-screen keyboard's record; it stays empty while no platform keyboard exists.
    struct EditRecord {
        ImGuiID id = 0;
        std::string text;
        int frame = -1;
        bool delivered = false;
    } edit;

    // ---- notice.cpp ----
    std::function<void(Toast, const std::string&)> toast_handler;

    // ---- page.cpp: each page parsed or loaded takes the next generation ----
    uint64_t page_generation = 0;

    // ---- page_space.cpp ----
    struct PageSpace {
        float sx = 1, sy = 1;
        ImVec2 origin{0, 0};
    } space;
    // frame_line's outlines in this frame's drawing order, each with the vertices and indices
    // the library gave it (the indices as last written, from vertex `first`). Always: an
    // outline's geometry is what the library gives for its key, which holds every input the
    // library reads for it.
    struct Outline {
        struct Key {
            float x0 = 0, y0 = 0, x1 = 0, y1 = 0, thickness = 0, fringe = 0;
            uint32_t colour = 0;
            int flags = 0;
            float white[2] = {}, lines[8] = {};
        } key;
        int vertices = 0, indices = 0;
        unsigned first = 0;
        ImDrawVert vtx[16];
        ImDrawIdx idx[72];
    };
    struct Outlines {
        int frame = -1;
        size_t next = 0;
        std::vector<Outline> drawn;
    } outlines;

    // ---- page_widgets.cpp ----
    std::string* hint_target = nullptr;
    // The edit box given the keyboard back after Enter, until it has taken it, and the frame of
    // that Enter.
    ImGuiID refocused_edit = 0;
    int refocused_frame = -1;
    // The edit box that had the keyboard in the last frame, and the text it left.
    ImGuiID active_edit = 0;
    std::string active_edit_text;

    // ---- tour_sink.cpp ----
    struct Widgets {
        int32_t frame = 0;
        bool tour = false;
        std::string next_name;
        TourSpots spots;
        // This frame's widgets by (window, item id), and the repeats logged so far.
        std::map<std::pair<ImGuiID, ImGuiID>, int> seen;
        uint64_t repeats = 0;
    } widgets;

    // ---- sharp.cpp ----
    bool sharp = false;

    // ---- skin.cpp ----
    bool ignore_escape = false;
    struct PickState {
        float scroll = 0;
        int last_current = -2;
    };
    std::map<int, PickState> pick;
    std::map<int, float> rows;
    std::map<int, float> tiles;
    // Scroll of a page node: one entry per page object and control ID, reset when the page has
    // been parsed or loaded again since (a new generation).
    struct NodeScroll {
        uint64_t generation = 0;
        float scroll = 0;
    };
    using NodeScrollTable = std::map<std::pair<const void*, int>, NodeScroll>;
    NodeScrollTable cards, listboxes;
};

// The current context's state; a context must be current.
KitState& kit();
// Null when no context is current.
KitState* kit_if_any();

}  // namespace lkv::ui
