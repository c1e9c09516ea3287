#pragma once
// Where a tour finds the widgets it clicks, and the check that no widget id is drawn twice in one
// window in one frame. Both are on only while a tour or a test asks: a widget drawn with a tour
// name records its own centre (window pixels) with the frame it was drawn in; the check logs a
// (kind, id) that comes again in the same window and frame, since the second would lose its
// clicks. Main thread only; they act on the current kit context.
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace lkv::ui {

struct TourSpot {
    float x = 0, y = 0;
    int32_t frame = -1;
};
using TourSpots = std::map<std::string, TourSpot, std::less<>>;

// Each frame's start: the frame number spots take, whether spots are kept and ids checked. The
// id check forgets the last frame.
void begin_widget_frame(int32_t frame, bool tour_on);
bool tour_sink_on();

// Names the next widget: the next kit widget drawn records its centre under `name`.
void tour_name(std::string_view name);
// Records a spot: a window point, a page rectangle's centre, a canvas rectangle's centre, or the
// last UI item's centre.
void tour_spot_at(std::string_view name, ImVec2 window_point);
void tour_spot_page(std::string_view name, float left, float top, float right, float bottom);
void tour_spot_canvas(std::string_view name, float x, float y, float w, float h);
void tour_spot_item(std::string_view name);

// The spot drawn in the current frame under `name`, or null.
const TourSpot* tour_spot(std::string_view name);
// Every spot kept, whatever frame drew it; tests may clear it.
TourSpots& tour_spots();

// The id check: a widget of `kind` with `id` drawn in the current window. Called by the kit's
// widgets; `kind` is a literal. Logs each repeat once a frame.
void note_widget(const char* kind, int id);
// The repeats logged since the context was made.
uint64_t widget_id_repeats();

}  // namespace lkv::ui
