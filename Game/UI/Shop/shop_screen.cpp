// The shop and inventory screen: the Weapon, Character and Item Shops, the inventory and the
// capsule machine by `shop_page`, then the buy, use and deal dialogs over whichever page shows.
#include <imgui.h>

#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Shop/shop.h"
#include "Game/UI/Shop/shop_ids.h"
#include "Game/UI/Shop/shop_screens.h"

namespace lkv {

using kv1::data::Kind;
namespace col = shop_colour;

// Draws the shop screen once per frame: shop_screen picks a page from the UI state, the page draws
// itself and acts on clicks at once, and any open dialog is drawn over it. Selection lives in
// UiState as catalogue numbers, while ShopState holds the lists the cards index, refilled as the
// pages draw. Buy buttons either open the buy dialog through open_buy or, for horror items, crates
// and bags, call the session directly. Pages hold back the menu action and the Back click until
// end_page has run. install_shop_screens has to run first, since it creates the ShopState that
// shop_state returns.
ShopState& shop_state(App& app) { return app.screens.layer_state<ShopState>(ScreenLayer::shop); }

// Fills the same ScreenLayer::shop slot that shop_state reads, so it must run before a page is
// drawn. The rewards window is tied to a UiState flag, while box_modal reports through its own
// bool result.
void install_shop_screens(App& app) {
    ScreenTable& t = app.screens;
    t.layer_states[size_t(ScreenLayer::shop)] = std::make_unique<ShopState>();
    t.pages[size_t(Screen::shop)] = shop_screen;
    t.add(ModalGroup::social, {.rank = 30, .flag = &UiState::rewards_open, .draw = rewards_modal});
    t.add(ModalGroup::prompts, {.rank = 10, .modal = box_modal});
}

// Clears the visit's preview state before leaving, so the next visit starts from the force then
// worn.
void shop_back(App& app) {
    UiState& ui = *app.ui_state;
    ui.kit_snapshot_taken = false;
    ui.shown_force = -1;
    // A return screen that is the shop itself would leave the player stuck here, and one outside 0
    // to 11 is not accepted as a screen; both go to the channels instead. For example, -1 gives
    // channels.
    const Screen to = ui.shop_return == int32_t(Screen::shop) || ui.shop_return < 0 || ui.shop_return > 11
                          ? Screen::channels
                          : Screen(ui.shop_return);
    app.go(to);
}

namespace {

constexpr float kEmptyBox[4] = {359, 240, 996, 270};

void empty_text(const char* text) { ui::label(kEmptyBox[0], kEmptyBox[1], kEmptyBox[2], kEmptyBox[3], text, col::grey, 1, true, 12); }

// Gives 0 when there is no profile yet, so callers get a number to look up but must still handle a
// lookup that finds nothing.
int worn_force(const Session& s) { return s.profile ? s.profile->force : 0; }

// Turns a picked catalogue number into a position in this frame's list, or -1 when it is not
// there. Keeping the number rather than the position lets a selection survive the list being
// rebuilt in another order; the first match wins.
template <class T, class Number>
int index_of(const std::vector<const T*>& list, int picked, Number number) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (int(number(*list[i])) == picked) return int(i);
    }
    return -1;
}

// Writes a price where the sheet has a text node. The pages hide these nodes from page.draw so the
// sheet's own content does not show under the number.
void price_node(const ui::Page& page, int id, uint32_t price) {
    ui::node_label(page, id, eng::with_thousands(price), col::white, 0);
}

void weapon_shop(App& app) {
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    ShopState& st = shop_state(app);
    ui::Page& page = cached_sheet(app, "PageWPShop");
    ui::begin_page("##page_wpshop");
    // The menu choice is only remembered here and carried out by page_action after end_page, once
    // the page is complete.
    const int action = draw_menu_bar(app, 1);
    const int hidden[] = {2016, 2017};
    page.draw(hidden);

    // A negative shown_force means no force was chosen for the preview, so the worn one is
    // followed without being written back.
    const int shown = ui.shown_force >= 0 ? ui.shown_force : worn_force(s);
    const std::vector<const ForceDef*> forces = all_forces();
    // The range test comes before the narrowing cast: 256 would otherwise wrap to 0 and find the
    // wrong force.
    const ForceDef* force = shown <= 255 ? force_by_number(uint8_t(shown)) : nullptr;
    if (const int step = ui::node_horizbar(page, kWeaponShopForceBar, force ? force->name : std::string("?"), true); step != 0 && !forces.empty()) {
        int at = 0;
        for (size_t i = 0; i < forces.size(); ++i) {
            if (forces[i]->number == shown) at = int(i);
        }
        const int count = int(forces.size());
        // Adding count keeps a step back from the first force positive: with 5 forces, at 0 and
        // step -1 give (0 - 1 + 5) % 5 = 4, the last one. A shown force missing from the list
        // counts as position 0. The local `shown` is unchanged, so the preview follows on the next
        // frame.
        ui.shown_force = forces[size_t((at + step + count) % count)]->number;
    }
    draw_soldier_preview(app, uint8_t(std::clamp(shown, 0, 255)), 212, 0);

    static const std::string kTabs[] = {"Rifle", "Sniper", "Machine Gun", "Secondary", "Melee", "Throwing"};
    // The pick is cleared with the tab because the weapon is later looked up by number alone, not
    // through the list; a stale pick would stay buyable with its card out of sight.
    if (const int tab = ui::node_tabs(page, kWeaponShopClassTabs, ui.weapon_class_tab, {}, kTabs); tab >= 0 && tab != ui.weapon_class_tab) {
        ui.weapon_class_tab = tab;
        app.sounds.play_menu(2);
        ui.picked = -1;
    }
    st.weapons = weapon_shop_list(s, ui.weapon_class_tab);
    const auto& list = st.weapons;
    // Taken before the cards report a click, so the highlight moves one frame after the pick does.
    const int picked_index = index_of(list, ui.picked, [](const WeaponDef& w) { return w.wire_number(); });
    const int clicked = ui::node_cards(page, kWeaponShopCards, int(list.size()), picked_index,
                                       [&](const ui::Card& c) { draw_weapon_card(app, c, *list[size_t(c.index)], true); });
    if (clicked >= 0) ui.picked = list[size_t(clicked)]->wire_number();
    if (list.empty()) empty_text("Nothing of this kind is on sale.");

    // Looked up after the click is stored, so the price and the Buy button already follow the new
    // pick in this frame.
    const WeaponDef* w = ui.picked >= 0 ? weapon_by_number(uint16_t(ui.picked)) : nullptr;
    const SaleEntry sale = w ? sale_of(s.shop_config(), ShopWeapon, w->wire_number()) : SaleEntry{};
    const SaleEntry::Offer* cheapest = w ? cheapest_offer(sale) : nullptr;
    // A weapon owned for good shows price 0 and cannot be bought again; one with a limited term
    // still can.
    const bool for_good = w && s.weapon_time_left(w->wire_number(), shop_wall(app)) == kForGoodLeft;
    price_node(page, 2016, cheapest && !for_good ? cheapest->price : 0);
    // The body dereferences w, so it relies on a disabled button never reporting a click.
    if (ui::node_button(page, kWeaponShopBuy, w && cheapest && sale.listed && !for_good, nullptr, "Rent or buy the weapon picked")) {
        open_buy(app, ShopWeapon, w->wire_number());
    }
    if (ui::node_button(page, kWeaponShopPutBack, true, nullptr, "Put it back")) {
        ui.picked = -1;
        ui.shown_force = -1;
    }
    draw_wallet_line(app, page, 2009, 2010);
    const bool back = ui::node_button(page, kWeaponShopBack, true, nullptr, "Back");
    draw_status_line(app, "Weapon Shop");
    ui::end_page();
    // Leaving waits until end_page, so the begin and end calls stay paired and the rest of the
    // page is drawn from unchanged state.
    if (back) shop_back(app);
    page_action(app, action);
}

// Tab 0 offers the force itself and the higher tabs its parts. Both share one price node and one
// Buy button, and part_picked decides which of the two purchases they serve.
void character_shop(App& app) {
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    ShopState& st = shop_state(app);
    ui::Page& page = cached_sheet(app, "PageCharShop");
    ui::begin_page("##page_charshop");
    const int action = draw_menu_bar(app, 0);
    const int hidden[] = {1012, 1013};
    page.draw(hidden);

    // Unlike the weapon shop, the worn force is written into shown_force, since the tab bar and
    // the card selection below compare against it.
    if (ui.shown_force < 0) ui.shown_force = worn_force(s);
    // Choosing a force also picks it, so its card on tab 0 is highlighted without a second click.
    if (const int f = force_tab_bar(app, page, 1006, &ui.force_scroll, ui.shown_force, false); f >= 0) {
        ui.shown_force = f;
        ui.picked = f;
    }
    const ForceDef* force = ui.shown_force <= 255 ? force_by_number(uint8_t(ui.shown_force)) : nullptr;
    const uint8_t shown = uint8_t(std::clamp(ui.shown_force, 0, 255));
    // The picked part is tried on only in the part tabs; 0 stands for no part. The min keeps a
    // large number from wrapping in the 16-bit cast.
    draw_soldier_preview(app, shown, 188,
                         ui.shop_slot_tab >= 1 && ui.picked_part >= 1 ? uint16_t(std::min(ui.picked_part, 0xFFFF)) : 0);
    if (force) {
        // The bonus comes from the parts already worn on the shown force, so a part merely tried
        // on does not change the figures.
        const std::vector<uint16_t> worn = s.worn_parts(shown);
        draw_force_stats(*force, worn_part_bonus(worn, shown));
    }
    if (const int tab = ui::node_tabs(page, kPartShopSlotTabs, ui.shop_slot_tab); tab >= 0 && tab != ui.shop_slot_tab) {
        ui.shop_slot_tab = tab;
        ui.picked_part = -1;
    }
    bool part_picked = false;
    if (ui.shop_slot_tab >= 1 && force) {
        st.parts = parts_for_slot(s, shown, ui.shop_slot_tab, false);
        const auto& list = st.parts;
        const int at = index_of(list, ui.picked_part, [](const PartDef& p) { return p.number; });
        const int clicked = ui::node_cards(page, kPartShopCards, int(list.size()), at,
                                           [&](const ui::Card& c) { draw_part_card(app, c, *list[size_t(c.index)], true); });
        if (clicked >= 0) ui.picked_part = list[size_t(clicked)]->number;
        if (list.empty()) empty_text("Nothing for this force in this tab.");
        // Searched again after the click, so a new pick can be bought in the same frame. Changing
        // force does not clear picked_part; if the new force's list lacks that part, the result is
        // -1 and the Buy button falls back to the force.
        if (const int i = index_of(list, ui.picked_part, [](const PartDef& p) { return p.number; }); i >= 0) {
            part_picked = true;
            const PartDef& p = *list[size_t(i)];
            const SaleEntry sale = sale_of(s.shop_config(), ShopPart, p.number);
            // Parts are priced by their first offer, forces and weapons by their cheapest. The
            // empty test guards front().
            price_node(page, 1012, sale.offers.empty() ? 0 : sale.offers.front().price);
            if (ui::node_button(page, kPartShopBuy, sale.listed, nullptr, "Buy the part picked")) open_buy(app, ShopPart, p.number);
        }
    } else if (ui.shop_slot_tab == 0 && force) {
        // The list is a single card, so the selected position can only be 0 or -1.
        const int clicked = ui::node_cards(page, kPartShopCards, 1, ui.picked == ui.shown_force ? 0 : -1,
                                           [&](const ui::Card& c) { draw_force_card(app, c, *force, true); });
        if (clicked == 0) ui.picked = force->number;
    }
    // Also reached in a part tab with nothing picked, where the Buy button then offers the force
    // shown. The skip when a part is picked keeps the shared button from being drawn twice.
    if (!part_picked) {
        const SaleEntry sale = force ? sale_of(s.shop_config(), ShopForce, force->number) : SaleEntry{};
        const SaleEntry::Offer* cheapest = force ? cheapest_offer(sale) : nullptr;
        const bool for_good = force && s.force_time_left(force->number, shop_wall(app)) == kForGoodLeft;
        price_node(page, 1012, cheapest && !for_good ? cheapest->price : 0);
        if (ui::node_button(page, kPartShopBuy, force && cheapest && sale.listed && !for_good, nullptr, "Join this force")) {
            open_buy(app, ShopForce, force->number);
        }
    }
    if (ui::node_button(page, kPartShopBackToOwn, true, nullptr, "Back to your own")) {
        ui.shown_force = worn_force(s);
        ui.picked = -1;
    }
    draw_wallet_line(app, page, 1009, 1010);
    const bool back = ui::node_button(page, kPartShopBack, true, nullptr, "Back");
    draw_status_line(app, "Character Shop");
    ui::end_page();
    if (back) shop_back(app);
    page_action(app, action);
}

void item_shop(App& app) {
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    ShopState& st = shop_state(app);
    ui::Page& page = cached_sheet(app, "PageItemShop");
    ui::begin_page("##page_itemshop");
    const int action = draw_menu_bar(app, 2);
    // The price, picture and text nodes among these are filled in by the tabs below.
    const int hidden[] = {3011, 3012, 3013, 4013, 17};
    page.draw(hidden);

    // A tab of -1 marks an entry that leaves for another page, so it never shows as selected.
    struct Tab {
        const char* caption;
        int id, tab;
    };
    static constexpr Tab kTabs[] = {{"Game Item", 9811, 0}, {"Spray item", 9812, 1}, {"Capsule", 9813, -1},
                                    {"Horror item", 9814, 2}, {"Supply Crate", 9815, 3}, {"Duffle Bag", 9816, 4}};
    for (size_t i = 0; i < std::size(kTabs); ++i) {
        // Each tab is 104 wide, so Capsule at index 2 spans 568 to 672.
        const float x = 360 + 104 * float(i);
        const Tab& t = kTabs[i];
        if (t.tab < 0) ui::tour_spot_page("Capsule tab", x, 111, x + 104, 141);
        if (!ui::tab_text(t.id, x, 111, x + 104, 141, t.caption, t.tab >= 0 && t.tab == ui.item_shop_tab)) continue;
        if (t.tab < 0) {
            // Only the page number changes; the item shop finishes this frame, and shop_screen
            // draws the capsule page on the next.
            ui.shop_page = 4;
            app.sounds.play_menu(9);
        } else if (t.tab != ui.item_shop_tab) {
            ui.item_shop_tab = t.tab;
            // picked_part means something different in each tab: a part or spray number, a horror
            // item index, a crate's days or a bag id. Without the reset, a value from one tab
            // could select an unrelated ware in another.
            ui.picked_part = -1;
        }
    }
    const uint8_t kit_force = uint8_t(worn_force(s));
    switch (ui.item_shop_tab) {
    case 0: {
        st.parts.clear();
        for (const PartDef* p : all_parts()) {
            if (p->kind == PartItem && sale_of(s.shop_config(), ShopPart, p->number).listed) st.parts.push_back(p);
        }
        const auto& list = st.parts;
        // The position from before the click also serves the detail panel and Buy button, so they
        // follow a new pick one frame later.
        const int at = index_of(list, ui.picked_part, [](const PartDef& p) { return p.number; });
        const int clicked = ui::node_cards(page, kItemShopCards, int(list.size()), at,
                                           [&](const ui::Card& c) { draw_part_card(app, c, *list[size_t(c.index)], true); });
        if (clicked >= 0) ui.picked_part = list[size_t(clicked)]->number;
        const PartDef* p = at >= 0 ? list[size_t(at)] : nullptr;
        draw_item_detail(app, page, 4013, 3013, p);
        const SaleEntry sale = p ? sale_of(s.shop_config(), ShopPart, p->number) : SaleEntry{};
        price_node(page, 3011, sale.offers.empty() ? 0 : sale.offers.front().price);
        if (ui::node_button(page, kItemShopBuy, p && sale.listed, nullptr, "Buy the item picked")) open_buy(app, ShopPart, p->number);
        break;
    }
    case 1: {
        st.sprays.clear();
        for (const SprayInfo& spray : sprays()) {
            if (sale_of(s.shop_config(), ShopSpray, spray.number).listed) st.sprays.push_back(&spray);
        }
        const auto& list = st.sprays;
        const int at = index_of(list, ui.picked_part, [](const SprayInfo& x) { return x.number; });
        const int clicked = ui::node_cards(page, kItemShopCards, int(list.size()), at,
                                           [&](const ui::Card& c) { draw_spray_card(app, c, *list[size_t(c.index)], true); });
        if (clicked >= 0) ui.picked_part = list[size_t(clicked)]->number;
        if (list.empty()) empty_text("No sprays are on sale.");
        const SprayInfo* spray = at >= 0 ? list[size_t(at)] : nullptr;
        draw_spray_detail(app, page, 4013, 3013, spray);
        const SaleEntry sale = spray ? sale_of(s.shop_config(), ShopSpray, spray->number) : SaleEntry{};
        // With no spray picked the sale entry is a default one, and the null check turns a missing
        // offer into price 0.
        const SaleEntry::Offer* cheapest = cheapest_offer(sale);
        price_node(page, 3011, cheapest ? cheapest->price : 0);
        // Only a spray owned for good is refused; one with time left can be bought again.
        const bool for_good = spray && s.item_time_left(spray->number, shop_wall(app)) == kForGoodLeft;
        if (ui::node_button(page, kItemShopBuy, spray && sale.listed && !for_good, nullptr, "Buy the spray picked")) {
            open_buy(app, ShopSpray, spray->number);
        }
        break;
    }
    case 2: {
        // Here the pick is an index into horror_items, so it must be in range before use. Any
        // other value becomes 0, which means one item is always selected.
        if (ui.picked_part < 0 || ui.picked_part >= kHorrorItemCount) ui.picked_part = 0;
        const int clicked = ui::node_cards(page, kItemShopCards, kHorrorItemCount, ui.picked_part,
                                           [&](const ui::Card& c) { draw_horror_card(app, c); });
        if (clicked >= 0) ui.picked_part = clicked;
        const uint8_t index = uint8_t(ui.picked_part);
        const HorrorItem& item = horror_item(index);
        ui::node_image(page, kItemShopPicture, app.ui_art.image(Kind::menu, item.icon), true);
        const std::string text =
            std::string(item.name) + "\n\n" + item.text + "\n\nFor Horror Mode and Horror Mode 2. " +
            (index == 0 ? "It is spent by itself when the undead bring you down."
                        : "It is spent on its key (Options, Controls); each use takes one.") +
            eng::format("\n\nYou have %u.", unsigned(s.horror_items[index]));
        ui::node_text(page, kItemShopAbout, text, col::light_grey);
        price_node(page, 3011, item.price);
        // Buying stops at 99 held: at 98 one more is allowed, at 99 the button is disabled. The
        // purchase goes straight to the session, one at a time, without the buy dialog.
        if (ui::node_button(page, kItemShopBuy, s.horror_items[index] < 99, nullptr, "Buy one of the item picked")) s.shop_horror(index, 1);
        break;
    }
    case 3: {
        // The pick doubles as the crate's length in days, so anything but 30 is forced to 7.
        if (ui.picked_part != 30) ui.picked_part = 7;
        // Counted for the worn force, not the previewed one. Zero changes the description and
        // disables Buy.
        const size_t on_sale = parts_on_sale(kit_force).size();
        const int clicked = ui::node_cards(page, kItemShopCards, 2, ui.picked_part == 30 ? 1 : 0,
                                           [&](const ui::Card& c) { draw_crate_card(app, c, on_sale); });
        if (clicked >= 0) ui.picked_part = clicked == 1 ? 30 : 7;
        const uint16_t days = uint16_t(ui.picked_part);
        ui::node_image(page, kItemShopPicture,
                       app.ui_art.image(Kind::lobby, days == 30 ? "supplycrate_001_30d_lb.bmp" : "supplycrate_001_7d_lb.bmp"), true);
        const ForceDef* force = force_by_number(kit_force);
        std::string text = eng::format(
            "Supply Crate (%u days)\n\nThe Supply Crate contains various pieces of equipment that users can use "
            "regardless of rank limitations.",
            unsigned(days));
        if (on_sale > 0) {
            text += eng::format("\n\nOpened at once: one of %zu pieces of equipment for %s, for %u days, put on as it comes; "
                                "or, %d times in a hundred, one of the crates' %zu guns, yours for good.",
                                on_sale, force ? force->name.c_str() : "your force", unsigned(days), 2,
                                capsule_weapons().size());
        } else {
            text += "\n\n" + (force ? force->name : std::string("Your force")) +
                    " cannot use the Supply Crate. Please purchase another character before you purchase a Supply Crate.";
        }
        ui::node_text(page, kItemShopAbout, text, col::light_grey);
        // Display only: buy_crate is given the days and not this price, so a change here does not
        // alter what is passed on.
        price_node(page, 3011, days == 30 ? 30000 : 12000);
        if (ui::node_button(page, kItemShopBuy, on_sale > 0, nullptr, "Buy the crate picked and open it")) s.buy_crate(days);
        break;
    }
    default: {
        s.refresh_ks_shop();
        st.bags.clear();
        for (const ShopConfig::Capsule& bag : s.bag_list()) {
            // The list stores addresses of the session's own bag entries, so it is refilled after
            // each refresh rather than kept across frames. Bags without prizes are left out, as
            // there would be nothing to win.
            if (bag.listed && !bag.prizes.empty()) st.bags.push_back(&bag);
        }
        const auto& list = st.bags;
        int at = index_of(list, ui.picked_part, [](const ShopConfig::Capsule& b) { return b.id; });
        // When the pick matches no bag, the first one is selected, and `at` is corrected too so
        // its picture and price show in this same frame.
        if (at < 0 && !list.empty()) {
            ui.picked_part = list.front()->id;
            at = 0;
        }
        const int clicked = ui::node_cards(page, kItemShopCards, int(list.size()), at,
                                           [&](const ui::Card& c) { draw_bag_card(app, c, *list[size_t(c.index)]); });
        if (clicked >= 0) ui.picked_part = list[size_t(clicked)]->id;
        if (list.empty()) empty_text("No Duffle Bags are on sale.");
        const ShopConfig::Capsule* bag = at >= 0 ? list[size_t(at)] : nullptr;
        if (bag) {
            ui::node_image(page, kItemShopPicture, app.ui_art.image(Kind::lobby, bag->picture), true);
            ui::node_text(page, kItemShopAbout,
                          bag->name + "\n\nBought, it waits in your inventory's Gift tab; opened, it holds one of these:" +
                              contents_with_odds(bag->prizes),
                          col::light_grey);
        }
        price_node(page, 3011, bag ? bag->price : 0);
        if (ui::node_button(page, kItemShopBuy, bag != nullptr, nullptr, "Buy one of the bag picked")) s.buy_bag(bag->id, 1);
        break;
    }
    }
    // Only the Game Item and Spray tabs stay empty after this; the other tabs replace -1 with
    // their default pick on the next frame.
    if (ui::node_button(page, kItemShopPutBack, true, nullptr, "Put it back")) ui.picked_part = -1;
    draw_wallet_line(app, page, 3009, 3010);
    const bool back = ui::node_button(page, kItemShopBack, true, nullptr, "Back");
    draw_status_line(app, "Item Shop");
    ui::end_page();
    if (back) shop_back(app);
    page_action(app, action);
}

}  // namespace

// The page is drawn first and the dialogs after it, so they lie on top whichever page shows. Each
// dialog is open while its own ware or item number is 0 or more.
void shop_screen(App& app) {
    UiState& ui = *app.ui_state;
    switch (ui.shop_page) {
    case 0: weapon_shop(app); break;
    case 1: character_shop(app); break;
    case 3: item_shop(app); break;
    case 4: capsule_shop(app); break;
    // Page 2 and any unexpected value show the inventory, and an inventory tab without a case of
    // its own, such as 1, shows the weapons.
    default:
        switch (ui.inventory_tab) {
        case 0: character_inventory(app); break;
        case 2: item_inventory(app); break;
        case 3: gift_inventory(app); break;
        case 4: spray_inventory(app); break;
        default: weapon_inventory(app); break;
        }
        break;
    }
    if (ui.buy_ware >= 0) buy_dialog(app);
    if (ui.use_item >= 0) use_dialog(app);
    if (ui.deal_ware >= 0) deal_dialog(app);
}

}  // namespace lkv
