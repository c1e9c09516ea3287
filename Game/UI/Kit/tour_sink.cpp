/*
 * Records where named widgets lie and counts widget ids repeated within a window and frame.
 * begin_widget_frame must open each frame, as it sets the number stamped on spots and empties the
 * ids seen. Rectangles are reduced to their centres and stored through tour_spot_at. All state
 * lives in the current kit context.
 */
#include "Game/UI/Kit/tour_sink.h"

#include <imgui_internal.h>

#include "Engine/Core/log.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/kit_state.h"
#include "Game/UI/Kit/page_space.h"

namespace lkv::ui {

void begin_widget_frame(int32_t frame, bool tour_on) {
    KitState::Widgets& w = kit().widgets;
    w.frame = frame;
    w.tour = tour_on;
    // A name that no widget took must not pass to a widget of the new frame. Spots stay, and age
    // by their frame number.
    w.next_name.clear();
    w.seen.clear();
}

bool tour_sink_on() { return kit().widgets.tour; }

void tour_name(std::string_view name) {
    KitState::Widgets& w = kit().widgets;
    if (w.tour) w.next_name.assign(name);
}

void tour_spot_at(std::string_view name, ImVec2 window_point) {
    KitState::Widgets& w = kit().widgets;
    if (!w.tour) return;
    auto it = w.spots.find(name);
    // The key string is built only for a new name; a known one is overwritten, so the last record
    // wins.
    if (it == w.spots.end()) it = w.spots.emplace(std::string(name), TourSpot{}).first;
    it->second = {window_point.x, window_point.y, w.frame};
}

void tour_spot_page(std::string_view name, float left, float top, float right, float bottom) {
    if (tour_sink_on()) tour_spot_at(name, page_point((left + right) / 2, (top + bottom) / 2));
}

void tour_spot_canvas(std::string_view name, float x, float y, float w, float h) {
    if (tour_sink_on()) tour_spot_at(name, to_screen(x + w / 2, y + h / 2));
}

void tour_spot_item(std::string_view name) {
    if (!tour_sink_on()) return;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    tour_spot_at(name, ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2));
}

const TourSpot* tour_spot(std::string_view name) {
    const KitState::Widgets& w = kit().widgets;
    auto it = w.spots.find(name);
    return it != w.spots.end() && it->second.frame == w.frame ? &it->second : nullptr;
}

TourSpots& tour_spots() { return kit().widgets.spots; }

// Must run right after the widget's item is submitted, since it reads the last item's rectangle
// and id.
void note_widget(const char* kind, int id) {
    KitState::Widgets& w = kit().widgets;
    if (!w.next_name.empty()) {
        tour_spot_item(w.next_name);
        w.next_name.clear();
    }
    if (!w.tour) return;
    // Keyed by the item's own hashed id: two widgets share one only when their kind, id and the
    // scopes around them agree, and then only the first takes the clicks.
    const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    int& times = w.seen[{window ? window->ID : 0, ImGui::GetItemID()}];
    // Equality, not "at least": a third drawing raises the count to 3 and is neither logged nor
    // counted again.
    if (++times == 2) {
        ++w.repeats;
        eng::log::print(eng::log::warn, "UI: widget id repeated: %s %d in window %s in frame %d", kind, id,
                        window ? window->Name : "-", w.frame);
    }
}

uint64_t widget_id_repeats() { return kit().widgets.repeats; }

}  // namespace lkv::ui
