// The money road of the drive (--money): what arrives, what is used and what is sold back, as a
// player clicks it, from the lobby (tour_step 0..28). The gift another soldier sent is opened from
// the Gift tab and looked for on the weapon page; the Name Colour is bought in the Item Shop, used
// from the item page with a colour picked, and its colour awaited on the soldier's profile; a
// force is bought for good and sold back from the character page, and looked for gone; then the
// lobby, where the soldier's name is listed in its colour. A picture of each.
#include <string>

#include "Engine/Core/log.h"
#include "Game/Autotest/drive_kit.h"
#include "Game/Client/App/app.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Shop/shop_logic.h"

namespace lkv {

namespace {

// A window or page this long after it came up before its picture or its next click.
constexpr double kSettle = 1.0;
// What has to arrive from the service (a gift, a purchase, a sale) gets this long.
constexpr double kArrival = 20;
// The sender of the gift the test leaves for the tour, the colour picked, the force sold back.
constexpr const char* kSender = "Ash";
constexpr int32_t kColour = 3;
constexpr const char* kForce = "psu";

const proto::Inventory::Gift* gift_from_sender(const Session& s) {
    for (const proto::Inventory::Gift& g : s.gifts)
        if (g.sender == kSender && g.kind == ShopWeapon) return &g;
    return nullptr;
}

uint16_t name_colour_item() {
    for (const PartDef& p : parts())
        if (p.kind == PartItem && p.effect == UseNameColour) return p.number;
    return 0;
}

const ForceDef* sold_force() {
    for (const ForceDef& f : forces())
        if (f.code == kForce) return &f;
    return nullptr;
}

}  // namespace

void money_steps(App& app) {
    StandInPages& p = app.pages;
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    const double since = app.now - p.tour_since;
    auto step = [&](int32_t n) {
        p.tour_step = n;
        p.tour_since = app.now;
        p.tour_tries = 0;
        p.tour_input_at = -1;
    };
    // Clicks the control once it is drawn and its window has settled, again when nothing came of it.
    auto press = [&](const std::string& name, double settle = 0) {
        if (since < settle || drive::input_awaited(app) || !drive::spot_drawn(app, name)) return;
        if (p.tour_tries >= 3) {
            drive::end_tour(app, false, "the money road's " + name + " did not answer");
            return;
        }
        drive::ask_click(app, name);
        drive::input_asked(app);
    };
    auto picture = [&](const char* name) {
        if (since < kSettle || !app.screenshot_name.empty()) return false;
        app.screenshot_name = name;
        return true;
    };
    auto late = [&](const char* what) {
        if (since > kArrival) drive::end_tour(app, false, what);
    };
    const bool inventory = app.screen == Screen::shop && ui.shop_page == 2;
    const uint16_t colour_item = name_colour_item();
    const ForceDef* force = sold_force();
    if (colour_item == 0 || !force) {
        drive::end_tour(app, false, "the catalogs hold no Name Colour or no force " + std::string(kForce));
        return;
    }
    switch (p.tour_step) {
        case 0:  // the inventory's Gift tab, where the gift waits
            if (inventory) step(1);
            else press("bar:3");
            break;
        case 1:
            if (ui.inventory_tab == 3) step(2);
            else press("Gift tab");
            break;
        case 2:
            if (const proto::Inventory::Gift* g = gift_from_sender(s)) {
                p.tour_ware = g->item;
                if (picture("money_gift")) step(3);
            } else {
                late("the gift from Ash never reached the Gift tab");
            }
            break;
        case 3:  // opened: the gun is the soldier's
            if (!gift_from_sender(s) && s.owns_weapon(uint16_t(p.tour_ware))) {
                const WeaponDef* w = weapon_by_number(p.tour_ware);
                eng::log::print(eng::log::info, "Tour: opened the gift from %s: the %s", kSender, w ? w->title.c_str() : "?");
                step(4);
            } else if (gift_from_sender(s)) {
                press("Open a gift");
            } else {
                late("the gift opened never reached the weapons");
            }
            break;
        case 4:  // the weapon page lists it
            if (ui.inventory_tab == 1) step(5);
            else press("Inventory tab 1");
            break;
        case 5:
            if (picture("money_weapons")) step(6);
            break;
        case 6:  // the Item Shop's Name Colour, bought with its first offer
            if (app.screen == Screen::shop && ui.shop_page == 3) step(7);
            else press("bar:2");
            break;
        case 7:
            if (ui.buy_ware >= 0) step(8);
            else press("Name Colour buy", kSettle);
            break;
        case 8:
            if (ui.buy_ware < 0) step(9);
            else press("Buy confirm", kSettle);
            break;
        case 9:  // bought: the item page
            if (!s.owned_part(colour_item)) {
                late("the Name Colour bought never reached the items");
            } else if (inventory) {
                step(10);
            } else {
                press("bar:3");
            }
            break;
        case 10:
            if (ui.inventory_tab == 2) step(11);
            else press("Inventory tab 2");
            break;
        case 11:
            if (ui.use_item == colour_item) step(12);
            else press("Name Colour use", kSettle);
            break;
        case 12:  // the colour picked, the dialog's picture, then its confirm
            if (ui.use_value == kColour) step(13);
            else press("Colour " + std::to_string(kColour), kSettle);
            break;
        case 13:
            if (picture("money_use_colour")) step(14);
            break;
        case 14:
            if (ui.use_item < 0) step(15);
            else press("Use confirm");
            break;
        case 15:  // the colour on the soldier's profile, as the server tells it
            if (s.profile && s.profile->name_colour == kColour) {
                eng::log::print(eng::log::info, "Tour: the name colour is %d", kColour);
                step(16);
            } else {
                late("the name colour used never reached the profile");
            }
            break;
        case 16:  // the force from the character shop, bought for good (its last offer)
            if (app.screen == Screen::shop && ui.shop_page == 1) step(17);
            else press("bar:0");
            break;
        case 17:
            if (ui.shown_force == force->number) step(18);
            else press("Force tab:" + force->code, kSettle);
            break;
        case 18:
            if (ui.buy_ware == force->number && ui.buy_kind == ShopForce) step(19);
            else press("Force to buy:" + force->code, kSettle);
            break;
        case 19: {
            const SaleEntry sale = sale_of(s.shop_config(), ShopForce, force->number);
            const int32_t for_good = int32_t(sale.offers.size()) - 1;
            if (for_good < 0 || sale.offers.back().days != 0) {
                drive::end_tour(app, false, "the force is not sold for good");
            } else if (ui.buy_option == for_good) {
                step(20);
            } else {
                press("Offer " + std::to_string(for_good), kSettle);
            }
            break;
        }
        case 20:
            if (ui.buy_ware < 0) step(21);
            else press("Buy confirm");
            break;
        case 21:  // owned for good: the character page
            if (s.force_time_left(force->number, 0) != kForGoodLeft) {
                late("the force bought never reached the inventory");
            } else if (inventory) {
                step(22);
            } else {
                press("bar:3");
            }
            break;
        case 22:
            if (ui.inventory_tab == 0 && picture("money_forces")) step(23);
            else if (ui.inventory_tab != 0) press("Inventory tab 0");
            break;
        case 23:  // sold back through the deal dialog
            if (ui.deal_ware == force->number && ui.deal_kind == ShopForce) step(24);
            else press("Force to sell:" + force->code, kSettle);
            break;
        case 24:
            if (ui.deal_ware < 0) step(25);
            else press("Deal confirm", kSettle);
            break;
        case 25:  // gone from the page
            if (s.owns_force(force->number)) {
                late("the force sold back is still owned");
            } else if (picture("money_force_sold")) {
                eng::log::print(eng::log::info, "Tour: sold the %s back", force->name.c_str());
                step(26);
            }
            break;
        case 26:  // the lobby lists the soldier in the colour used
            if (app.screen == Screen::lobby) step(27);
            else press("Inventory back");
            break;
        case 27: {
            const auto own = s.soldiers.find(s.own_id);
            if (own == s.soldiers.end() || own->second.name_colour != kColour) {
                late("the lobby does not list the soldier in the colour used");
            } else if (picture("money_lobby")) {
                eng::log::print(eng::log::info, "Tour: the lobby lists %s in name colour %d", own->second.code_name.c_str(),
                                kColour);
                step(28);
            }
            break;
        }
        default:  // the picture kept before the tour's end takes its own
            if (app.screenshot_name.empty())
                drive::end_tour(app, true, "opened the gift, used the Name Colour and sold the force back");
            break;
    }
}

}  // namespace lkv
