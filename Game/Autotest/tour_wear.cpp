// The wear series: worn guns mended and sold, the ID card, Horror items, gifts and duffle bags.
#include "Game/Autotest/tour_wear.h"

#include <string>

#include "Engine/Core/log.h"
#include "Game/Autotest/tour.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/weapons.h"

namespace lkv {

namespace {

// Runs stages 1100 to 1118 of the tour as a state machine: a call looks at the stage and the
// seconds spent in it, and does nothing until the stage is due. A due stage typically checks what
// an earlier one asked for, logs the result with a pass or fail mark, takes a picture, sends the
// next request and enters the next stage, so the wait gives replies time to arrive. The run's
// WearRun and shop_to_restore carry values from stage to stage. The order matters: the sale, for
// one, is measured from the SP the mend left.
constexpr const char* kWearCardLine = "Autotest reporting for duty.";
constexpr uint8_t kWearGiftDiscount = 20;
// Each number serves twice, as the item sent to shop_horror and as the index into horror_items, so
// the two uses must keep the same numbering.
constexpr uint8_t kWearRebirth = 0, kWearSilverBullet = 2;

// One prize of the bag: a gun by its model, or a spray or SP by value.
struct WearBagPrize {
    uint8_t kind;
    const char* model;  // weapons only
    // A weapon row reads this as days and a spray row as the item number; an SP row leaves it
    // unread.
    uint16_t item_or_days;
    // Read for SP rows only, as the two ends of the amount.
    uint32_t lo, hi;
    uint16_t weight;
};

constexpr const char* kWearBagName = "Rifleman's Duffle Bag";
constexpr const char* kWearBagPicture = "dufflebag_a_lb.bmp";
constexpr uint32_t kWearBagPrice = 8000;
// The rows are positional. The K2's row becomes a prize with the K2's wire number as item, 30 days
// and weight 4, while the spray's 7 becomes the item and its days stay unset. The test spells out
// the same four prizes, so a change here needs one there.
constexpr WearBagPrize kWearBagPrizes[] = {
    {ShopConfig::PrizeWeapon, "g36c", 7, 0, 0, 10},
    {ShopConfig::PrizeWeapon, "k2", 30, 0, 0, 4},
    {ShopConfig::PrizeSpray, nullptr, 7, 0, 0, 20},
    {ShopConfig::PrizeSp, nullptr, 0, 1000, 3000, 30},
};

// Until a profile is there, SP comes from the web account instead. The mend and sale checks both
// read SP through here, so their figures stay comparable.
uint32_t wear_sp(const Session& s) { return s.profile ? s.profile->sp : s.web.sp; }
uint8_t wear_force(const Session& s) { return s.profile ? s.profile->force : 0; }
Loadout wear_loadout(const Session& s) { return s.profile ? s.profile->loadout : default_loadout(); }

// The kit as it is, the primary slot holding the gun.
void wear_carry_primary(Session& s, const WeaponDef& gun) {
    // set_loadout takes a whole kit, so the current one is copied and a single slot changed;
    // starting from an empty kit would drop the other slots.
    Loadout kit = wear_loadout(s);
    kit[Loadout::Primary] = gun.wire_number();
    s.set_loadout(wear_force(s), kit);
}

void wear_open_deal(UiState& ui, const WeaponDef& gun, bool sell) {
    // The ware is held by wire number, and the stages put it back to -1 once they are done with
    // the deal.
    ui.deal_ware = gun.wire_number();
    ui.deal_kind = ShopWeapon;
    ui.deal_sell = sell ? 1 : 0;
}

// The tour's standard room, in Team Deathmatch on the tour's map.
RoomSettings wear_room(const App& app) {
    return series_room("Autotest wear", ModeTeamDeathmatch, tour_map(app));
}

// Stage 1100: the account set up, then the K2 carried into the inventory, then the wear read.
void wear_set_up(const TourCall& c, const WearGuns& guns) {
    App& app = c.app;
    UiState& ui = c.ui();
    Session& s = c.session();
    // Sent on the stage's first call only, and only with all three guns in the catalog. Without
    // one of them nothing is requested and the stage runs to its time-out.
    if (c.fresh && guns.all()) {
        const std::string account = std::to_string(s.web.account_id);
        s.global_staff_edit(account, proto::FieldSp, kWearSp, "");
        // The grants are requested ahead of the conditions, which name the same guns by code.
        for (const WeaponDef* gun : {guns.g36c, guns.k2, guns.mp5}) s.global_staff_edit(account, proto::FieldGrantWeapon, 0, gun->code);
        s.global_staff_edit(account, proto::FieldDurability, kWornG36c, guns.g36c->code);
        s.global_staff_edit(account, proto::FieldDurability, kWornK2, guns.k2->code);
        s.global_staff_edit(account, proto::FieldDurability, kWornMp5, guns.mp5->code);
    }
    // The wait leaves the grants 1.2 s to arrive. A frame that jumps clean over the window still
    // fires it once: calls at 0.1 s and then 1.4 s carry the K2 on the second.
    if (guns.k2 && c.window(0, 1.2, 1.3)) {
        wear_carry_primary(s, *guns.k2);
        ui.shop_page = 2;
        ui.inventory_tab = 1;
        ui.picked = guns.k2->wire_number();
        ui.shop_return = int32_t(Screen::lobby);
        app.go(Screen::shop);
    }
    // The wear is read a single time, because the stage is left whatever the result. Readings that
    // have not arrived by then are logged as a failure and not tried again.
    if (c.t > 3 && guns.all()) {
        const uint8_t g = s.weapon_wear(guns.g36c->wire_number());
        const uint8_t k = s.weapon_wear(guns.k2->wire_number());
        const uint8_t m = s.weapon_wear(guns.mp5->wire_number());
        // The issued guns are printed for comparison only; the mark in the line judges the three
        // worn guns.
        const Loadout issued = default_loadout();
        c.say(eng::log::info, "wear: the G36C %u%%, the K2 %u%%, the MP5 %u%%%s; the issued M4A1 %u%% and the knife %u%% (they never wear)",
              unsigned(g), unsigned(k), unsigned(m), mark(wear_setup_ok(g, k, m)),
              unsigned(s.weapon_wear(issued[Loadout::Primary])), unsigned(s.weapon_wear(issued[Loadout::Melee])));
        c.shot("W00_inventory_wear");
        // Opened now so that the repair dialog is already up when stage 1101 takes its picture 0.8
        // s later.
        wear_open_deal(ui, *guns.k2, false);
        c.enter(1101);
        // Without this return, a first call arriving late, say at 12 s, would enter 1101 and then
        // also run into the time-out below.
        return;
    }
    // With all three guns known, the branch above has already left the stage by now, so this ends
    // the run only when the catalog lacks one.
    if (c.t > 10) {
        c.say(eng::log::error, "wear: the guns never came%s", kFailMark);
        app.quit = true;
    }
}

// Stage 1108: the card's three pages, its clock never restarted between them.
void wear_id_card(const TourCall& c) {
    UiState& ui = c.ui();
    Session& s = c.session();
    WearRun& w = c.run.wear;
    // The phase lives in the run and outlasts the stage, so a second visit would otherwise start
    // at the page where the last one stopped.
    if (c.fresh) w.card_phase = 0;
    // The phases form an else-if chain, so one call advances one page at most. After a stall to 5
    // s the three pages still take three calls, each with its own picture.
    if (w.card_phase == 0 && c.t > 1.5) {
        bool ok = true;
        const std::string text = wear_card_text(s.id_card, ok);
        c.say(eng::log::info, "card: %s%s", text.c_str(), mark(ok));
        c.shot("W07_id_card_record");
        // The next page is turned to right after the picture, which gives it 2 s to settle before
        // the 3.5 s mark.
        ui.id_card_tab = 1;
        w.card_phase = 1;
    } else if (w.card_phase == 1 && c.t > 3.5) {
        c.shot("W08_id_card_equipment");
        ui.id_card_tab = 2;
        w.card_phase = 2;
    } else if (w.card_phase == 2 && c.t > 4.3) {
        c.shot("W09_id_card_weapons");
        // Back to the record, and closed: the shop's pictures that follow show the shop.
        ui.id_card_tab = 0;
        ui.id_card_open = false;
        // Stage 1109 waits for the room to be gone and the lobby to be up, so a room still held
        // here would keep it from going on.
        if (s.room_state) s.leave_room();
        // Two are bought because stage 1109 asks for more than one Rebirth.
        s.shop_horror(kWearRebirth, 2);
        s.shop_horror(kWearSilverBullet, 1);
        c.enter(1109);
    }
}

}  // namespace

WearGuns wear_guns() { return {weapon_by_model("g36c"), weapon_by_model("k2"), weapon_by_model("mp5")}; }

bool wear_setup_ok(uint8_t g36c, uint8_t k2, uint8_t mp5) {
    return g36c == kWornG36c && k2 == kWornK2 && mp5 == kWornMp5;
}

bool wear_mend_offer_ok(uint8_t condition, uint32_t price) { return condition == kWornK2 && price > 0; }

// This relies on the set-up having left SP at exactly kWearSp and on nothing adding to it before
// the mend: 99,999 passes and 100,000 fails.
bool wear_mend_ok(uint8_t condition, uint32_t sp) { return condition == 100 && sp < kWearSp; }

bool wear_sold_ok(bool still_owned, uint32_t sp, uint32_t expected_sp) { return !still_owned && sp == expected_sp; }

const char* wear_bag_note(size_t on_sale, bool official) {
    if (on_sale > 0) return "";
    return official ? kFailMark : " (only the official server's Game Masters put them up)";
}

bool wear_official_server(const Session& s) {
    // A missing server_info and a joined tier other than 2 are both turned down before the list is
    // looked at.
    if (!s.server_info || s.server_info->tier != 2) return false;
    for (const ServerEntry& e : s.servers) {
        // The first entry with the joined id decides, and later ones with that id are not read. Id
        // 0 is skipped, so an unset id on both sides cannot count as a match. Joined at tier 2 but
        // listed at tier 1 gives false.
        if (e.id != 0 && e.id == s.server_info->server_id) return e.tier == 2;
    }
    return false;
}

std::string wear_card_text(const std::optional<IdCard>& card, bool& ok) {
    // An absent card and one marked not found give the same text. Both ways out of the function
    // write ok, so its value on entry does not matter.
    if (!card || !card->found) {
        ok = false;
        return "no card came";
    }
    ok = !card->message.empty();
    return card->code_name + ": " + std::to_string(card->matches) + " games, the line \"" + card->message + "\"";
}

std::optional<ShopConfig::Capsule> wear_bag(const WearGuns& guns) {
    // The MP5 is not asked for because no prize uses it. The loop below dereferences its weapon
    // lookups on the strength of this test, so a prize with another gun needs that gun tested here
    // too.
    if (!guns.g36c || !guns.k2) return std::nullopt;
    ShopConfig::Capsule bag;
    bag.id = 0;
    bag.name = kWearBagName;
    bag.picture = kWearBagPicture;
    bag.listed = true;
    bag.price = kWearBagPrice;
    for (const WearBagPrize& p : kWearBagPrizes) {
        ShopConfig::Prize prize;
        prize.kind = p.kind;
        prize.weight = p.weight;
        if (p.kind == ShopConfig::PrizeWeapon) {
            prize.item = weapon_by_model(p.model)->wire_number();
            prize.days = p.item_or_days;
        } else if (p.kind == ShopConfig::PrizeSpray) {
            prize.item = p.item_or_days;
        } else {
            prize.lo = p.lo;
            prize.hi = p.hi;
        }
        bag.prizes.push_back(prize);
    }
    return bag;
}

bool wear_stages(const TourCall& c) {
    // True means the stage belongs to this series, even on a call that only waits; false leaves it
    // to others.
    if (c.stage < 1100 || c.stage > 1118) return false;
    App& app = c.app;
    UiState& ui = c.ui();
    Session& s = c.session();
    WearRun& w = c.run.wear;
    const WearGuns guns = wear_guns();
    switch (c.stage) {
    case 1100: wear_set_up(c, guns); return true;
    case 1101: {
        if (!(c.t > 0.8) || !guns.k2) return true;
        const uint8_t k = s.weapon_wear(guns.k2->wire_number());
        // Read before the repair is requested, since a gun at 100% costs 0 to mend and the offer
        // check would then fail.
        const uint32_t price = s.mend_price(guns.k2->wire_number());
        c.say(eng::log::info, "wear: mending the K2 from %u%% costs SP %u%s", unsigned(k), unsigned(price),
              mark(wear_mend_offer_ok(k, price)));
        c.shot("W01_repair_dialog");
        s.repair_weapon(int16_t(guns.k2->wire_number()));
        ui.deal_ware = -1;
        ui.picked = guns.k2->wire_number();
        c.enter(1102);
        return true;
    }
    case 1102: {
        if (!(c.t > 1.2) || !guns.all()) return true;
        const uint8_t k = s.weapon_wear(guns.k2->wire_number());
        const uint32_t sp = wear_sp(s);
        c.say(eng::log::info, "wear: mended: the K2 is at %u%%, SP %u%s", unsigned(k), unsigned(sp), mark(wear_mend_ok(k, sp)));
        wear_open_deal(ui, *guns.g36c, true);
        c.enter(1103);
        return true;
    }
    case 1103: {
        if (!(c.t > 0.8) || !guns.g36c) return true;
        const uint32_t price = s.sell_back_price(ShopWeapon, guns.g36c->wire_number());
        // The 62 is part of the text and not a reading, so it has to follow kWornG36c if that
        // changes.
        c.say(eng::log::info, "wear: the G36C at 62%% sells for SP %u", unsigned(price));
        c.shot("W02_sell_dialog");
        s.sell_item(ShopWeapon, guns.g36c->wire_number());
        ui.deal_ware = -1;
        // The sale has only been requested, so the SP added here is still the balance before it.
        // With SP 99,000 and a price of 4,000, stage 1104 expects exactly 103,000.
        w.expected_sp = price + wear_sp(s);
        c.enter(1104);
        return true;
    }
    case 1104: {
        if (!(c.t > 1.2) || !guns.g36c) return true;
        const uint32_t sp = wear_sp(s);
        c.say(eng::log::info, "wear: sold: SP %u%s", unsigned(sp),
              mark(wear_sold_ok(s.owns_weapon(guns.g36c->wire_number()), sp, w.expected_sp)));
        ui.slot_tab = 3;
        c.shot("W03_inventory_after");
        c.enter(1105);
        return true;
    }
    case 1105:
        if (!(c.t > 0.8) || !guns.mp5) return true;
        c.shot("W04_inventory_knives");
        ui.slot_tab = 0;
        // The MP5 was set to 0%, so carrying it into the room gives the room's Repair something to
        // mend.
        wear_carry_primary(s, *guns.mp5);
        s.create_room(wear_room(app));
        c.enter(1106);
        return true;
    case 1106:
        if (app.screen == Screen::room && c.t > 1.5 && guns.mp5) {
            c.shot("W05_room_wear");
            s.repair_weapon(int16_t(guns.mp5->wire_number()));
            c.enter(1107);
        } else if (c.t > 10) {
            c.say(eng::log::error, "wear: the room never opened%s", kFailMark);
            app.quit = true;
        }
        return true;
    case 1107: {
        if (!(c.t > 1.2) || !guns.mp5) return true;
        const uint8_t m = s.weapon_wear(guns.mp5->wire_number());
        c.say(eng::log::info, "wear: the room's Repair: the MP5 is at %u%%%s", unsigned(m), mark(m == 100));
        c.shot("W06_room_mended");
        // The line is set before the card is opened, because stage 1108 fails a card whose line is
        // empty.
        s.set_card_message(kWearCardLine);
        app.open_id_card(s.profile && !s.profile->code_name.empty() ? s.profile->code_name : tour_code_name(app));
        c.enter(1108);
        return true;
    }
    case 1108: wear_id_card(c); return true;
    case 1109:
        if (c.fresh) w.horror_shop = false;
        if (!w.horror_shop) {
            // Leaving the room takes effect later, so the shop opens only once the room state is
            // gone and the lobby is showing.
            if (s.room_state || app.screen != Screen::lobby || !(c.t > 1)) return true;
            ui.shop_page = 3;
            ui.item_shop_tab = 2;
            ui.picked_part = 0;
            ui.shop_return = int32_t(Screen::lobby);
            app.go(Screen::shop);
            w.horror_shop = true;
            // Time is counted anew from the shop's opening, within the same stage. Entering 1109
            // again would make it fresh and clear horror_shop, and the shop would be opened over
            // and over.
            c.restart_clock();
            return true;
        }
        if (app.screen != Screen::shop || !(c.t > 1.5)) return true;
        // Only the Rebirth count is judged; the Silver Bullet count is printed as it is.
        c.say(eng::log::info, "shop: Horror items carried: %u Rebirth, %u Silver Bullet%s", unsigned(s.horror_items[kWearRebirth]),
              unsigned(s.horror_items[kWearSilverBullet]), mark(s.horror_items[kWearRebirth] > 1));
        c.shot("W10_item_shop_horror");
        ui.item_shop_tab = 3;
        ui.picked_part = 7;
        c.enter(1110);
        return true;
    case 1110:
        if (!(c.t > 1)) return true;
        c.shot("W11_item_shop_supply_crate");
        if (guns.mp5) {
            ui.buy_ware = guns.mp5->wire_number();
            ui.buy_kind = ShopWeapon;
            ui.buy_option = 0;
            ui.buy_gift = true;
        }
        c.enter(1111);
        return true;
    case 1111: {
        if (!(c.t > 1)) return true;
        c.shot("W12_buy_as_gift");
        ui.buy_ware = -1;
        ui.buy_gift = false;
        ui.staff_open = true;
        ui.staff_tab = 5;
        UiState::ShopEditState& edit = ui.shop_edit;
        // The edit starts from the shop as it stands, since the save sends a whole configuration
        // and whatever is not in the copy would be lost.
        edit.copy = s.shop_config();
        edit.copy.gift_discount = kWearGiftDiscount;
        // Stages 1113 and 1114 add the bag and save only while this is set. The edit is made on
        // any server but sent from the official one alone.
        edit.present = true;
        edit.dirty = true;
        edit.shop_page = 1;
        c.enter(1112);
        return true;
    }
    case 1112:
        if (!(c.t > 1.2)) return true;
        c.shot("W13_staff_shop_gift_discount");
        ui.shop_edit.shop_page = 2;
        c.enter(1113);
        return true;
    case 1113: {
        if (!(c.t > 0.8)) return true;
        c.shot("W14_staff_shop_capsules");
        UiState::ShopEditState& edit = ui.shop_edit;
        if (wear_official_server(s) && edit.present) {
            if (const auto bag = wear_bag(guns)) {
                edit.copy.bags.push_back(*bag);
                edit.dirty = true;
            }
        }
        s.refresh_ks_shop();
        edit.shop_page = 4;
        edit.selected_bag = 0;
        c.enter(1114);
        return true;
    }
    case 1114: {
        if (!(c.t > 0.8)) return true;
        c.shot("W15_staff_shop_duffle_bags");
        UiState::ShopEditState& edit = ui.shop_edit;
        if (edit.present && wear_official_server(s)) {
            // Kept before the edit goes, so that however the run ends the server gets it back.
            c.run.shop_to_restore = s.shop_config();
            s.staff_save_shop(edit.copy);
        }
        edit.present = false;
        edit.dirty = false;
        ui.staff_open = false;
        ui.shop_page = 3;
        ui.item_shop_tab = 4;
        ui.picked_part = -1;
        c.enter(1115);
        return true;
    }
    case 1115: {
        if (!(c.t > 1.5)) return true;
        const auto& bags = s.bag_list();
        c.say(eng::log::info, "shop: %zu Duffle Bag(s) on sale from Kesl%s", bags.size(), wear_bag_note(bags.size(), wear_official_server(s)));
        c.shot("W16_item_shop_duffle_bag");
        // Buys two of the first bag that is listed and holds prizes, then stops; with none on sale
        // nothing is bought.
        for (const ShopConfig::Capsule& bag : bags) {
            if (!bag.listed || bag.prizes.empty()) continue;
            s.buy_bag(bag.id, 2);
            break;
        }
        ui.shop_page = 2;
        ui.inventory_tab = 3;
        ui.picked_gift = -1;
        c.enter(1116);
        return true;
    }
    case 1116: {
        if (!(c.t > 1.5)) return true;
        size_t waiting = 0;
        for (const OwnedItem& bag : s.bags) waiting += bag.count > 0 ? 1 : 0;
        // An empty Gift tab passes when no bags are on sale, so servers without bags do not fail.
        // With bags on sale, at least one must be waiting.
        c.say(eng::log::info, "shop: %zu kind(s) of Duffle Bag waiting in the Gift tab%s", waiting,
              mark(waiting > 0 || s.bag_list().empty()));
        c.shot("W17_gift_tab_duffle_bag");
        // Rows with a count of 0 may remain in the list and are passed over; one bag is opened,
        // not one of each kind.
        for (const OwnedItem& bag : s.bags) {
            if (bag.count == 0) continue;
            s.open_bag(bag.number);
            break;
        }
        c.enter(1117);
        return true;
    }
    case 1117:
        if (!(c.t > 1.5)) return true;
        c.shot("W18_duffle_bag_opened");
        if (c.run.shop_to_restore) {
            s.staff_save_shop(*c.run.shop_to_restore);
            // Cleared once sent, so the end of the run does not send the shop back a second time.
            c.run.shop_to_restore.reset();
        }
        c.enter(1118);
        return true;
    case 1118:
        // The wait leaves the restoring save time to go out before the App quits.
        if (c.t > 1.2) app.quit = true;
        return true;
    default: return true;  // no body: the watchdog ends the run
    }
}

}  // namespace lkv
