#pragma once
// Inside the staff layer: the editors' fields, save bar and pages, drawn in the staff panel's
// window in page units of the kit.
#include <cstdint>
#include <string>
#include <vector>

#include "Game/UI/Staff/editors/editor_logic.h"
#include "Game/UI/Staff/staff_screens.h"

namespace lkv {

// The number field of the calendar and rewards family and of the shop family: a 19-high box
// from (x0, y0) to x1. True when the value changed this frame.
bool staff_number_field(App& app, int id, float x0, float y0, float x1, uint32_t& value, uint32_t min, uint32_t max,
                        bool enabled);
bool shop_number_field(App& app, int id, float x0, float y0, float x1, uint32_t& value, uint32_t min, uint32_t max,
                       bool enabled);
// Narrower fields through the same boxes.
template <class T>
bool staff_number_into(App& app, int id, float x0, float y0, float x1, T& field, uint32_t min, uint32_t max,
                       bool enabled) {
    uint32_t v = uint32_t(field);
    if (!staff_number_field(app, id, x0, y0, x1, v, min, max, enabled)) return false;
    field = T(v);
    return true;
}
template <class T>
bool shop_number_into(App& app, int id, float x0, float y0, float x1, T& field, uint32_t min, uint32_t max,
                      bool enabled) {
    uint32_t v = uint32_t(field);
    if (!shop_number_field(app, id, x0, y0, x1, v, min, max, enabled)) return false;
    field = T(v);
    return true;
}
// A text box bound to a text: true when the staff changed it this frame. A text longer than the
// limit that the box only cut for showing is left as it came.
bool staff_text_box(int id, float x0, float y0, float x1, std::string& text, int limit, const char* hint, bool enabled);
bool staff_date_field(App& app, int id, float x0, float y0, float x1, uint64_t& seconds, bool enabled);
bool staff_box_picker(int id, float x0, float y0, float x1, uint8_t& box, bool none, bool enabled);
// The calendar's and rewards' save bar at y (the bar's top).
void rewards_save_bar(App& app, float x0, float y, float x1, bool may_edit);
// Keeps the rewards working copy; false while it is absent (then only the asking line is drawn).
bool keep_rewards_copy(App& app, float x0, float y0, float x1);
FieldFamily& rewards_fields(App& app);
FieldFamily& shop_fields(App& app);
// A quest's own words as its goal and target give them: its box's hint, kept by row.
const std::string& quest_hint(RowTexts& hints, size_t row, const RewardsConfig::Quest& quest);
// The editors may change things from staff level 2.
bool staff_may_edit(const App& app);

// The calendar's rows.
struct EventRow {
    const std::vector<RewardsConfig::Event>* events = nullptr;
    uint64_t now = 0;
    RowTextsBy<EventSpan>* lines = nullptr;
    void operator()(int index, float x0, float y0, float x1, float y1, bool hovered, bool selected) const;
};
// The Boxes page's rows.
struct RewardRow {
    void operator()(int index, float x0, float y0, float x1, float y1, bool hovered, bool selected) const;
};

// The shop's Catalog page and its rows.
void catalog_page(App& app, ShopConfig& copy, float x0, float y0, float x1, float y1, bool may_edit);
struct WareRow {
    const std::vector<CatalogWare>* wares = nullptr;
    const ShopConfig* config = nullptr;
    uint8_t kind = 0;
    void operator()(int index, float x0, float y0, float x1, float y1, bool hovered, bool selected) const;
};
// The capsule machine or the duffle bags of a configuration.
void capsules_page(App& app, ShopConfig& config, float x0, float y0, float x1, float y1, bool may_edit, bool bags);
struct CapsuleRow {
    const std::vector<ShopConfig::Capsule>* list = nullptr;
    bool bags = false;
    void operator()(int index, float x0, float y0, float x1, float y1, bool hovered, bool selected) const;
};

}  // namespace lkv
