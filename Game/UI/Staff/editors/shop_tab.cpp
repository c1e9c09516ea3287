// The Shop tab: how the joined server sells each ware, coins and gifts, the capsule machine, the
// lobby line and the duffle bags, on a working copy sent whole to the server.
#include <algorithm>
#include <cmath>

#include "Engine/Core/strings.h"
#include "Game/Rules/sale.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Staff/editors/editors.h"
#include "Game/UI/Staff/staff_ids.h"

namespace lkv {

void WareRow::operator()(int index, float x0, float y0, float x1, float, bool, bool) const {
    if (!wares || !config || index < 0 || size_t(index) >= wares->size()) return;
    const CatalogWare& w = (*wares)[size_t(index)];
    const SaleEntry sale = sale_of(*config, kind, w.number);
    ui::label(x0 + 6, y0 + 2, x1 - 70, y0 + 17, w.name, sale.listed ? kEditWhite : kEditGrey, 0, true, 12);
    // Being off sale wins over having an own entry: a ware whose entry takes it off reads OFF, not
    // CHANGED. Only a listed ware is told apart by whether the config holds an entry for it.
    if (!sale.listed) {
        ui::label(x1 - 76, y0 + 2, x1 - 6, y0 + 17, "OFF", kEditGrey, 2, true, 10);
    } else if (config->find_entry(kind, w.number)) {
        ui::label(x1 - 76, y0 + 2, x1 - 6, y0 + 17, "CHANGED", kEditAmber, 2, true, 10);
    } else {
        ui::label(x1 - 76, y0 + 2, x1 - 6, y0 + 17, "on sale", kEditGreen, 2, true, 10);
    }
    ui::label(x0 + 6, y0 + 17, x1 - 6, y0 + 32, offers_line(kind, w.number, sale.offers), kEditGrey, 0, false, 10.5f);
}

// Works on local copies of the chosen ware's sale: the widgets edit listed, giftable and offers,
// and store_sale writes all three back once at the end if one of them changed.
void catalog_page(App& app, ShopConfig& copy, float x0, float y, float x1, float y1, bool may) {
    ShopEditState& edit = app.ui_state->shop_edit;
    FieldFamily& family = shop_fields(app);
    // Held to 0..3 first, because it becomes the uint8_t kind that every lookup below uses.
    edit.category = std::clamp(edit.category, 0, 3);
    static constexpr const char* kCategories[4] = {"Weapons", "Forces", "Items", "Sprays"};
    for (int i = 0; i < 4; ++i) {
        const float l = x0 + 82 * float(i);
        if (ui::tab_text(kShopCategoryFirst + i, l, y, l + 78, y + 22, kCategories[i], i == edit.category) && i != edit.category) {
            edit.category = i;
            // The selection is a ware number, which belongs to one category, so it cannot be
            // carried over to another.
            edit.selected_ware = -1;
            // The offer fields have the same ids for every ware, so the focus is dropped whenever
            // the ware or its rows change under them.
            family.focus = -1;
        }
    }
    ui::edit_box(kShopSearch, x0, y + 28, x0 + 330, y + 47, edit.search, 24, "find by name or code");
    const uint8_t kind = uint8_t(edit.category);
    const std::vector<CatalogWare> wares = list_catalog(edit.category, edit.search);
    int selected = -1;
    for (size_t i = 0; i < wares.size(); ++i) {
        // The list is rebuilt from the search each frame, so the row is found again by number; a
        // ware the search hides leaves selected at -1 but is still remembered. The >= 0 test is
        // needed because -1 cast to uint16_t is 65535, which would match a ware of that number.
        if (wares[i].number == uint16_t(edit.selected_ware) && edit.selected_ware >= 0) selected = int(i);
    }
    // The second row with the list at its top: rows are 34 high from y + 54, so it runs from y +
    // 88 to y + 122.
    if (wares.size() >= 2) ui::tour_spot_page("staff shop ware 2", x0, y + 88, x0 + 330, y + 122);
    const int clicked = ui::row_list(kShopWares, x0, y + 54, x0 + 330, y1 - 40, int(wares.size()), 34, selected,
                                     WareRow{&wares, &copy, kind});
    if (clicked >= 0 && size_t(clicked) < wares.size()) {
        // Taken in the same frame, so the panel on the right already shows the clicked ware.
        selected = clicked;
        edit.selected_ware = wares[size_t(clicked)].number;
        family.focus = -1;
    }
    if (wares.empty()) ui::label(x0, y + 90, x0 + 330, y + 110, "Nothing by that name.", kEditGrey, 1, false, 12);
    const float U = x0 + 348;
    if (selected < 0) {
        ui::label(U, y + 80, x1, y + 100, "Pick something to change how it is sold.", kEditGrey, 1, false, 12);
        return;
    }
    const uint16_t item = wares[size_t(selected)].number;
    const SaleEntry sale = sale_of(copy, kind, item);
    const std::vector<ShopConfig::Offer> catalog = catalog_offers(kind, item);
    const bool one_use = is_one_use(kind, item);
    bool listed = sale.listed, giftable = sale.giftable;
    std::vector<ShopConfig::Offer> offers = sale.offers;
    bool changed = false;

    ui::bullet(U, y, x1, ware_name(kind, item));
    // Read before any edit of this frame; it colours the line below and decides whether there is
    // anything to put back with "As the game had it".
    const bool has_entry = copy.find_entry(kind, item) != nullptr;
    ui::label(U, y + 18, x1, y + 36,
              "Code " + ware_code(kind, item) + (has_entry ? "   (changed from the game's own)" : "   (as the game had it)"),
              has_entry ? kEditAmber : kEditGrey, 0, false, 12);
    float r = y + 42;
    ui::tour_name("staff shop on sale");
    // |= on a bool does not short-circuit, so the checkbox is drawn even when changed is already
    // true. may is tested again after the call, so a read-only viewer never marks a change here.
    changed |= ui::checkbox(kShopOnSale, U, r, "On sale", &listed, may) && may;
    changed |= ui::checkbox(kShopGiftable, U + 150, r, "Can be gifted", &giftable, may,
                            "Whether a soldier may buy it for a friend (the buy dialog's \"Send it to a friend as a gift\")") &&
               may;
    r += 28;
    ui::bullet(U, r, x1, one_use ? "OFFER  (one use)" : "OFFERS  (how long, for how much)");
    r += 22;
    for (size_t i = 0; i < offers.size(); ++i, r += 24) {
        // Four ids are set aside for each row: base is the stepper, base + 1 the price and base +
        // 2 the remove button. The second offer therefore starts at kShopOfferFirst + 4.
        const int base = kShopOfferFirst + 4 * int(i);
        if (one_use) {
            ui::label(U, r, U + 150, r + 20, "One use", kEditWhite, 1, false, 12);
        } else if (const int k = ui::stepper(base, U, r, U + 150, r + 20, duration_text(kind, item, offers[i].days), may);
                   k != 0 && may) {
            // The duration text was made before the step, so the new length shows from the next
            // frame.
            offers[i].days = step_days(offers[i].days, k);
            changed = true;
        }
        ui::label(U + 160, r, U + 188, r + 20, "SP", kEditGrey, 0, false, 12);
        // Zero days means the offer is for good, except for a one-use ware, where the length plays
        // no part.
        if (offers[i].days == 0 && !one_use) ui::tour_spot_page("staff shop for good price", U + 190, r, U + 290, r + 19);
        changed |= shop_number_into(app, base + 1, U + 190, r, U + 290, offers[i].price, 0, ShopConfig::kMaxPrice, may);
        // The test for zero days also guards the division. An offer of 7,000 SP for 7 days reads
        // 1,000 SP a day.
        if (!one_use && offers[i].days != 0) {
            ui::label(U + 298, r, x1 - 30, r + 20,
                      eng::with_thousands(offers[i].price / offers[i].days) + " SP a day", kEditGrey, 0, false, 12);
        }
        // Shown only while two or more offers are left, so the last one cannot be removed; to stop
        // selling a ware, "On sale" is unticked.
        if (offers.size() >= 2 && ui::text_button(base + 2, x1 - 24, r, x1, r + 20, "x", may, "Take this offer off") && may) {
            offers.erase(offers.begin() + long(i));
            family.focus = -1;
            changed = true;
            // The erase shifts the later offers down and changes the vector being walked, so the
            // loop stops here. The rows after it are drawn again in the next frame.
            break;
        }
    }
    // At kMaxOffers the button goes and the layout closes up, since r moves on only when it is
    // drawn.
    if (offers.size() < ShopConfig::kMaxOffers && !one_use) {
        if (ui::text_button(kShopAddOffer, U, r, U + 130, r + 24, "Add an offer", may) && may) {
            offers.push_back(next_offer(offers));
            changed = true;
        }
        r += 24;
    }
    // Worked out after the offer rows, so it already counts a price edited in this frame. A base
    // of 0 disables both one-step buttons below.
    const uint32_t base = base_price(kind, item, offers);
    r += 32;
    // Parts, sprays and one-use wares get only the way back to the catalog; the rental shortcuts
    // are for the rest.
    if (kind == ShopPart || kind == ShopSpray || one_use) {
        if (ui::text_button(kShopAsTheGameHad, U, r, U + 180, r + 24, "As the game had it", may && has_entry) && may && has_entry) {
            // Putting a ware back goes through store_sale like any other edit, with the catalog's
            // offers and both switches on, so it too has to be saved to reach the server.
            offers = catalog;
            listed = giftable = true;
            family.focus = -1;
            changed = true;
        }
    } else {
        ui::bullet(U, r, x1, "IN ONE STEP");
        r += 22;
        // For a base of 10,000 SP the shares named here come to 1,200, 3,500 and 7,000 SP. The
        // doubled percent signs each print as one.
        const std::string hint = eng::format("7, 30 and 90 days off SP %s for good: 12%%, 35%% and 70%% of it",
                                             eng::with_thousands(base).c_str());
        ui::tour_name("staff shop rentable");
        if (ui::text_button(kShopRentable, U, r, U + 200, r + 24, "Rentable 7 / 30 / 90 days", may && base > 0, hint.c_str()) &&
            may && base > 0) {
            offers = rentable_offers(base);
            family.focus = -1;
            changed = true;
        }
        if (ui::text_button(kShopForGoodOnly, U + 206, r, U + 360, r + 24, "For good only", may && base > 0) && may && base > 0) {
            // Replaces all offers with a single one of zero days at the base price.
            offers = {{0, base}};
            family.focus = -1;
            changed = true;
        }
        if (ui::text_button(kShopAsTheGameHad, U + 366, r, x1, r + 24, "As the game had it", may && has_entry) && may && has_entry) {
            offers = catalog;
            listed = giftable = true;
            family.focus = -1;
            changed = true;
        }
    }
    if (changed) {
        // The only write to the copy on this page. offers is moved from, so it must not be read
        // after this call.
        store_sale(copy, kind, item, listed, std::move(offers), giftable);
        edit.dirty = true;
    }
    ui::wrapped_text(U, y1 - 90, x1, y1 - 40,
                     "A rental already bought keeps its days; a change here is for what is bought from now on. A gun or a "
                     "force taken off sale stays with whoever owns it.",
                     kEditGrey, 11);
}

namespace {

// Edits the two values in place and returns whether either changed; the caller turns that into the
// dirty flag.
bool coins_page(App& app, ShopConfig& copy, float x0, float y, bool may) {
    bool changed = false;
    ui::bullet(x0, y, x0 + 250, "CAPSULE COINS");
    ui::label(x0, y + 24, x0 + 116, y + 43, "SP a coin", kEditWhite, 0, false, 12);
    // The lower bound is 1 here, while the price of an offer in the catalog may go down to 0.
    changed |= shop_number_into(app, 12270, x0 + 120, y + 24, x0 + 220, copy.coin_price, 1, ShopConfig::kMaxPrice, may);
    ui::bullet(x0 + 260, y, x0 + 800, "GIFTS");
    ui::label(x0 + 260, y + 24, x0 + 416, y + 43, "If gifted: % discount", kEditWhite, 0, false, 12);
    changed |= shop_number_into(app, 12271, x0 + 420, y + 24, x0 + 500, copy.gift_discount, 0, 90, may);
    // Drawn after the discount field, so it is worked out from the value just typed.
    ui::label(x0 + 506, y + 24, x0 + 808, y + 43, gift_line(copy), kEditWhite, 0, false, 12);
    return changed;
}

// Everything below the text box is worked out from the copy after the edit, so the count and the
// moving preview follow the typing at once.
bool marquee_page(App& app, ShopConfig& copy, float x0, float y, float x1, bool may) {
    bool changed = false;
    ui::bullet(x0, y, x1, "THE LINE ALONG THE BOTTOM  (red, panning across every lobby page)");
    y += 26;
    changed |= staff_text_box(12500, x0, y, x1, copy.marquee, int(ShopConfig::kMaxMarquee), default_marquee(), may);
    y += 28;
    ui::label(x0, y, x1, y + 19,
              eng::format("%zu of %zu letters. Spaces between sentences keep them apart as they pass.",
                          copy.marquee.size(), ShopConfig::kMaxMarquee),
              kEditGrey, 0, false, 12);
    y += 30;
    ui::bullet(x0, y, x1, "AS PLAYERS WILL SEE IT");
    y += 24;
    ui::fill(x0, y, x1, y + 26, 0xff050606);
    const std::string line = copy.marquee.empty() ? std::string(default_marquee()) : copy.marquee;
    // An estimate of the line's width, 6.6 for each char and 60 spare; 100 chars give 720.
    const float L = float(line.size()) * 6.6f + 60;
    const float span = x1 - x0 + L;
    // The line starts at the right edge and moves left until it is wholly past x0, then starts
    // over: span is the strip's width plus L, so left runs from x1 down to x0 - L. The remainder
    // is taken in double before narrowing to float, so the motion stays smooth when app.now is
    // large.
    const float left = x1 - float(std::fmod(app.now * 60.0, double(span)));
    // The text begins and ends outside the strip, so it has to be cut to it; the pop below must
    // match this push.
    ui::push_clip(x0, y, x1, y + 26);
    ui::label(left, y + 3, left + L + 40, y + 23, line, 0xff4a4afb, 0, false, 12);
    ui::pop_clip();
    // An empty line is the built-in one.
    const bool own = !copy.marquee.empty() && copy.marquee != default_marquee();
    if (ui::text_button(kShopHouseLine, x0, y + 40, x0 + 180, y + 64, "The house's own line", may && own) && may && own) {
        copy.marquee = default_marquee();
        changed = true;
    }
    ui::wrapped_text(x0, y + 80, x1, y + 140,
                     "While an event runs, its banner (the Events tab) goes before this line. Saved, it is on every "
                     "player's screen at once, in the lobby, the rooms and the shops.",
                     kEditGrey, 11);
    return changed;
}

// Without the right to edit it draws only a note and returns, so neither button exists for that
// viewer.
void shop_save_bar(App& app, float x0, float y, float x1, bool may) {
    ShopEditState& edit = app.ui_state->shop_edit;
    ui::fill(x0, y - 6, x1, y - 5, kEditLine);
    if (!may) {
        ui::label(x0, y, x1, y + 26, "Only a Game Master can change the shop. What you see is what the server uses.",
                  kEditGrey, 0, false, 12);
        return;
    }
    ui::tour_name("staff shop save");
    if (ui::text_button(kShopSave, x1 - 170, y, x1, y + 26, edit.saving != 0 ? "Saving..." : "Save to the server",
                        edit.dirty && edit.saving == 0, "In every shop at once, and kept")) {
        app.session.staff_save_shop(edit.copy);
        // begin_save is given shop_save.sent as it stands after the send, so this call must stay
        // behind staff_save_shop.
        begin_save(edit, app.session.shop_save.sent);
    }
    ui::tour_name("staff shop undo");
    if (ui::text_button(kShopUndo, x1 - 300, y, x1 - 176, y + 26, "Undo changes", edit.dirty, "Back to what the server has")) {
        undo_copy(edit, shop_fields(app));
        // The server is asked for its shop again, and meanwhile the copy follows the config the
        // session already holds, so the page need not wait for the answer.
        app.session.request_shop();
        follow_copy(edit, &app.session.shop_config());
    }
    const StatusLine status =
        save_status(edit.dirty, edit.saving, edit.refusal,
                    app.session.server_shop ? "As the server has it." : "Waiting for the server's shop...");
    ui::label(x0, y, x1 - 310, y + 26, status.text, status.colour, 0, false, 12);
}

}  // namespace

void staff_shop_tab(App& app, float x0, float y0, float x1, float y1) {
    ShopEditState& edit = app.ui_state->shop_edit;
    Session& s = app.session;
    const bool may = staff_may_edit(app);
    // The outcome of a save is taken before the copy follows, so follow_copy works from the state
    // that outcome leaves.
    take_save_outcome(edit, s.shop_save);
    follow_copy(edit, &s.shop_config());
    static constexpr const char* kPages[5] = {"Catalog", "Coins and gifts", "Capsules", "Lobby line", "Duffle Bags"};
    // The page is fixed for this frame; a click on a tab is stored and drawn from the next one.
    const int page = std::clamp(edit.shop_page, 0, 4);
    for (int i = 0; i < 5; ++i) {
        const float l = x0 + 132 * float(i);
        ui::tour_name(std::string("staff shop page ") + kPages[i]);
        if (ui::tab_text(kShopPageFirst + i, l, y0 - 4, l + 126, y0 + 20, kPages[i], i == page) && i != page) {
            edit.shop_page = i;
            shop_fields(app).focus = -1;
        }
    }
    // Until server_info has come, the server is treated as not official.
    const bool official = s.server_info && s.server_info->tier == 2;
    float y = y0 + 32;
    bool changed = false;
    switch (page) {
        case 0: catalog_page(app, edit.copy, x0, y, x1, y1, may); break;
        case 1: changed = coins_page(app, edit.copy, x0, y, may); break;
        case 2: {
            if (!official) {
                ui::label(x0, y - 4, x1, y + 14,
                          "Quorvane capsules are kept by the official server: only this server's own (its pack guns, "
                          "numbered from 1000) are made here.",
                          kEditAmber, 0, false, 11);
                y += 22;
            }
            // The bottom is held at y1 - 40 to leave room for the save bar, which starts at y1 -
            // 28. The last argument tells the capsules (false) from the duffle bags (true).
            capsules_page(app, edit.copy, x0, y, x1, y1 - 40, may, false);
            break;
        }
        case 3: changed = marquee_page(app, edit.copy, x0, y, x1, may); break;
        default: {
            if (official) {
                capsules_page(app, edit.copy, x0, y, x1, y1 - 40, may, true);
            } else {
                s.refresh_ks_shop();
                ui::label(x0, y - 4, x1, y + 14,
                          "Duffle Bags are Quorvane: every server sells the same ones, and only the official server's "
                          "Game Masters change them. As sold now:",
                          kEditAmber, 0, false, 11);
                // A local config drawn with editing off, so nothing on this page can end up in
                // edit.copy.
                ShopConfig shown;
                if (s.ks_shop) {
                    shown = *s.ks_shop;
                } else {
                    // Until ks_shop is there, an empty config with a coin price of 3000 is drawn.
                    shown.clear();
                    shown.coin_price = 3000;
                }
                capsules_page(app, shown, x0, y + 22, x1, y1 - 40, false, true);
            }
            break;
        }
    }
    if (changed && may) edit.dirty = true;
    // Drawn last, so that an edit made in this frame already lights the Save button.
    shop_save_bar(app, x0, y1 - 28, x1, may);
}

}  // namespace lkv
