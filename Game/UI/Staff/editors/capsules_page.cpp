// The capsule machine's and the duffle bags' editor: the list, the selected record's fields and
// its prizes with their chances.
#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Rules/names.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Staff/editors/editors.h"
#include "Game/UI/Staff/staff_ids.h"

namespace lkv {

// Called by row_list for each visible row; a null list or an index past its end draws nothing.
// Unlisted records are greyed and marked OFF.
void CapsuleRow::operator()(int index, float x0, float y0, float x1, float, bool, bool) const {
    if (!list || index < 0 || size_t(index) >= list->size()) return;
    const ShopConfig::Capsule& c = (*list)[size_t(index)];
    ui::label(x0 + 6, y0 + 2, x1 - 40, y0 + 17, c.name, c.listed ? kEditWhite : kEditGrey, 0, true, 12);
    ui::label(x1 - 44, y0 + 2, x1 - 6, y0 + 17, c.listed ? "on" : "OFF", c.listed ? kEditGreen : kEditGrey, 2, true, 10);
    ui::label(x0 + 6, y0 + 18, x1 - 6, y0 + 33, capsule_row_line(c, bags), kEditGrey, 0, false, 10.5f);
}

namespace {

void capsule_grey(float x0, float y, float x1, std::string_view text) { ui::label(x0, y, x1, y + 19, text, kEditGrey, 0, false, 12); }

// One prize row; true when it changed, and `removed` when it was taken out.
bool prize_row(App& app, ShopConfig::Capsule& record, size_t i, float X, float x1, float r, uint32_t total, bool may,
               bool& removed) {
    // This reference is dead once the prize is erased at the end of the function, so nothing may
    // read p after that.
    ShopConfig::Prize& p = record.prizes[i];
    // Each row owns a block of eight widget ids and uses offsets 0 to 6. Row 2 starts at the first
    // id plus 16, so rows never share one.
    const int base = kCapsulePrizeFirst + 8 * int(i);
    const float V = X + 102;
    bool changed = false;
    if (const int k = ui::stepper(base, X, r, X + 96, r + 20, ware_kind_name(p.kind), may); k != 0 && may) {
        // Wraps through the five kinds both ways. From 0, a step of -1 gives (-1 + 5) % 5 = 4; a
        // stored kind above 4 counts as 4 before stepping.
        set_prize_kind(p, uint8_t(((std::min<int>(p.kind, 4) + k) % 5 + 5) % 5));
        changed = true;
    }
    if (p.kind == ShopConfig::PrizeWeapon || p.kind == ShopConfig::PrizeBoost || p.kind == ShopConfig::PrizeSpray) {
        // With no items to offer for this kind, the stepper is drawn disabled.
        const bool any = !capsule_prize_items(p.kind).empty();
        if (const int k = ui::stepper(base + 1, V, r, V + 170, r + 20, capsule_prize_item_name(p), may && any);
            k != 0 && may && any) {
            step_prize_item(p, k);
            changed = true;
        }
        // The |= always evaluates its right side, so the field is drawn even when something has
        // already changed; a || would skip it.
        changed |= shop_number_into(app, base + 2, V + 176, r, V + 220, p.days, 0, 365, may);
        capsule_grey(V + 224, r, V + 290, p.days == 0 ? "for good" : "days");
    } else if (p.kind == ShopConfig::PrizeSp || p.kind == ShopConfig::PrizeCoins) {
        // Edited through copies, so that a change is stored by set_prize_lo or set_prize_hi. The
        // second field gets p.lo as its minimum, which keeps the range from being typed upside
        // down.
        uint32_t lo = p.lo, hi = p.hi;
        if (shop_number_field(app, base + 3, V, r, V + 80, lo, capsule_amount_min(p.kind), capsule_amount_max(p.kind), may)) {
            set_prize_lo(p, lo);
            changed = true;
        }
        capsule_grey(V + 84, r, V + 98, "to");
        if (shop_number_field(app, base + 4, V + 100, r, V + 180, hi, p.lo, capsule_amount_max(p.kind), may)) {
            set_prize_hi(p, hi);
            changed = true;
        }
        capsule_grey(V + 184, r, V + 290, p.kind == ShopConfig::PrizeSp ? "SP" : "coins");
    }
    changed |= shop_number_into(app, base + 5, x1 - 128, r, x1 - 84, p.weight, 1, 1000, may);
    // A prize's chance is its weight against the sum: 10 out of 40 is one in four. The total was
    // taken before the rows, so an edited weight shows in all chances on the next frame.
    ui::label(x1 - 80, r, x1 - 28, r + 19, chance_text(p.weight, total), kEditGreen, 0, false, 12);
    // The button is missing when one prize is left, so a record cannot be emptied here.
    if (record.prizes.size() >= 2 && ui::text_button(base + 6, x1 - 24, r, x1, r + 20, "x", may, "Take this prize out") &&
        may) {
        record.prizes.erase(record.prizes.begin() + long(i));
        // Field ids follow the row index, so after the erase the focused field would belong to the
        // next prize; focus is dropped.
        shop_fields(app).focus = -1;
        removed = true;
        changed = true;
    }
    return changed;
}

}  // namespace

// Serves both the machine's capsules and the bags, editing the config in place and marking it
// dirty; it does not save. Without `may` the widgets are drawn disabled and their results are
// mostly tested again before anything is stored.
void capsules_page(App& app, ShopConfig& config, float x0, float y0, float x1, float y1, bool may, bool bags) {
    ShopEditState& edit = app.ui_state->shop_edit;
    FieldFamily& family = shop_fields(app);
    std::vector<ShopConfig::Capsule>& list = bags ? config.bags : config.capsules;
    // Bags and capsules each keep their own selection, bound by reference so that the clicks below
    // write it back.
    int& selected = bags ? edit.selected_bag : edit.selected_capsule;
    selected = clamp_selection(selected, list.size());
    bool changed = false;

    ui::bullet(x0, y0, x0 + 230, bags ? (may ? "THE SHOP'S DUFFLE BAGS" : "QUORVANE'S BAGS") : "THE MACHINE");
    const int clicked = ui::row_list(kCapsuleList, x0, y0 + 22, x0 + 230, y1 - 64, int(list.size()), 36, selected,
                                     CapsuleRow{&list, bags});
    if (clicked >= 0 && size_t(clicked) < list.size()) {
        selected = clicked;
        // The number fields keep their ids from record to record, so typing must not carry on into
        // the newly picked one.
        family.focus = -1;
    }
    ui::tour_name(bags ? "staff new bag" : "staff new capsule");
    if (ui::text_button(kCapsuleNew, x0, y1 - 58, x0 + 110, y1 - 35, bags ? "New bag" : "New capsule",
                        may && list.size() < kMaxCapsuleRecords) &&
        may && new_capsule(list, bags, selected)) {
        family.focus = -1;
        changed = true;
    }
    // Read before the button because it decides the label. The first press arms the delete, and
    // only a confirmed one reaches delete_capsule at the end of the && chain.
    const bool sure = delete_confirming(edit.delete_time, app.now);
    if (ui::text_button(kCapsuleDelete, x0 + 116, y1 - 58, x0 + 230, y1 - 35, sure ? "Sure? Delete" : "Delete",
                        may && selected >= 0) &&
        may && selected >= 0 && delete_click(edit.delete_time, app.now) && delete_capsule(list, selected)) {
        family.focus = -1;
        changed = true;
    }
    const float X = x0 + 248;
    // Clamped again, since New or Delete may just have changed the list; -1 means it is empty.
    const int sel = clamp_selection(selected, list.size());
    if (sel < 0) {
        const char* text = bags ? (may ? "No Duffle Bags yet. Make one: it is sold in the Item Shop and opened from the Gift tab."
                                       : "Quorvane sells no Duffle Bags right now.")
                                : (may ? "No capsules. Make one." : "No capsules.");
        ui::label(X, y0 + 80, x1, y0 + 100, text, kEditGrey, 1, false, 12);
    } else {
        // Taken only after New and Delete have run: either could move or remove the record this
        // refers to.
        ShopConfig::Capsule& c = list[size_t(sel)];
        ui::bullet(X, y0, x1, bags ? "THE DUFFLE BAG" : "THE CAPSULE");
        float y = y0 + 24;
        capsule_grey(X, y, X + 68, "Name");
        changed |= staff_text_box(12310, X + 70, y, x1 - 180, c.name, 40, bags ? "Rifleman's Duffle Bag" : "UZI Capsule", may);
        changed |= ui::checkbox(kCapsuleListed, x1 - 170, y, bags ? "On sale" : "In the machine", &c.listed, may) && may;
        y += 24;
        capsule_grey(X, y, X + 68, "Picture");
        changed |= staff_text_box(12312, X + 70, y, x1 - 180, c.picture, 64,
                                  bags ? "the lobby's art: dufflebag_a_lb.bmp (a to d)" : "the lobby's art: gold uzi_cs.tga",
                                  may);
        if (bags) {
            capsule_grey(x1 - 170, y, x1 - 94, "SP price");
            changed |= shop_number_into(app, 12314, x1 - 90, y, x1, c.price, 1, ShopConfig::kMaxPrice, may);
        } else {
            capsule_grey(x1 - 170, y, x1 - 84, "Coins a turn");
            changed |= shop_number_into(app, 12313, x1 - 80, y, x1, c.coins, 1, 20, may);
        }
        y += 24;
        // Looked up by name in the lobby library only: a typed name never reaches a path.
        const ui::Image picture =
            lobby_picture_name(c.picture) ? app.ui_art.image(kv1::data::Kind::lobby, c.picture) : ui::Image{};
        // A texture of 0 covers both a name that was turned down and one the library does not
        // have; the label tells an empty name from the rest.
        if (picture.texture != 0) {
            ui::image(picture, X + 70, y, X + 198, y + 64, 0xffffffff, true);
        } else {
            ui::label(X + 70, y + 20, x1, y + 39,
                      c.picture.empty() ? "(no picture)" : "(the lobby has no picture by that name)", kEditAmber, 0,
                      false, 12);
        }
        y += 72;
        ui::bullet(X, y, x1,
                   bags ? "WHAT IT MAY HOLD  (weight: how often each comes out, against the others)"
                        : "PRIZES  (weight: how many of the machine's balls are this)");
        const uint32_t total = prize_weight_total(c.prizes);
        float r = y + 22;
        // 24 apart, closer when a full list would run into the save bar; past that, in pages.
        const float step = std::clamp((y1 + 8 - r) / float(c.prizes.size() + 1), 21.0f, 24.0f);
        // With 300 units left, 10 prizes give 300 / 11 = 27, held to 24 apart; 13 give about 21.4.
        // For 20 the step stops at 21, 14 rows fit, and the rest go to further pages.
        int& page_at = staff_state(app).prize_page;
        const PrizePage page = prize_page(c.prizes.size(), size_t(std::max(0.0f, (y1 + 8 - r) / step)), page_at);
        // Stores the page that prize_page settled on, so an index left over from a longer list
        // corrects itself.
        page_at = page.page;
        for (size_t i = page.first; i < page.first + page.shown; ++i, r += step) {
            bool removed = false;
            changed |= prize_row(app, c, i, X, x1, r, total, may, removed);
            // The erase shifted the later prizes and made the page's counts stale, so the
            // remaining rows wait for the next frame.
            if (removed) break;
        }
        if (page.pages > 1) {
            const std::string text = eng::format("Prizes %zu-%zu of %zu", page.first + 1, page.first + page.shown,
                                                 c.prizes.size());
            if (const int k = ui::stepper(kCapsulePrizeKind, X + 130, r + 1, X + 300, r + 21, text); k != 0)
                page_at = std::clamp(page.page + k, 0, page.pages - 1);
        }
        if (c.prizes.size() < ShopConfig::kMaxPrizes &&
            ui::text_button(kCapsuleAddPrize, X, r, X + 120, r + 22, "Add a prize", may) && may) {
            page_at = page.pages;  // the new prize's page, clamped next frame
            ShopConfig::Prize p;
            p.kind = ShopConfig::PrizeSp;
            p.lo = 500;
            p.hi = 1500;
            p.weight = 10;
            c.prizes.push_back(p);
            changed = true;
        }
    }
    // Only ever sets the flag; nothing on this page clears it.
    if (changed && may) edit.dirty = true;
}

}  // namespace lkv
