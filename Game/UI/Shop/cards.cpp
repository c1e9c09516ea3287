// The cards of the shop's grids, the detail panels, the pictures of wares and the force bar.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "Engine/Core/strings.h"
#include "Game/Client/App/model_pictures.h"
#include "Game/Rules/names.h"
#include "Game/Rules/ranks.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Shop/shop_ids.h"
#include "Game/UI/Shop/shop_screens.h"

namespace lkv {

using kv1::data::Kind;
namespace col = shop_colour;

namespace {

constexpr const char* kSprayMark =
    "Your mark on the wall in front of you: once a life, close enough to touch it, with the Spray key (T). "
    "Everyone in the match sees it.";

// Ids of card buttons stay apart by the ware's kind and number on the id stack.
struct CardScope {
    // ImGui hashes the raw bytes between the two pointers. Two 64-bit values side by side leave no
    // padding, whose contents could make the id change from frame to frame.
    CardScope(int kind, int64_t key) {
        const int64_t both[2] = {kind, key};
        ImGui::PushID(reinterpret_cast<const char*>(both), reinterpret_cast<const char*>(both) + sizeof both);
    }
    // The destructor takes the id off on each way out of a card, such as the early return for the
    // shop in draw_weapon_card, so the stack stays balanced.
    ~CardScope() { ImGui::PopID(); }
    // A copy would pop the same id a second time.
    CardScope(const CardScope&) = delete;
    CardScope& operator=(const CardScope&) = delete;
};

void badge(const ui::Card& c, const std::string& text, uint32_t colour, float size) {
    ui::label(c.left + 6, c.bottom - 26, c.left + 100, c.bottom - 4, text, colour, 0, true, size);
}

// An empty name gives an empty image at once, so callers can pass a ware's picture name without
// checking it first.
ui::Image lobby_image(App& app, std::string_view name) {
    return name.empty() ? ui::Image{} : app.ui_art.image(Kind::lobby, name);
}

}  // namespace

// Rental times are measured against the service's clock; app.now is used here just for movement.
int64_t shop_wall(App& app) { return app.session.service_now(); }

void card_rows(const ui::Card& c, const std::string& title, const std::string& status, uint32_t status_colour) {
    ui::label(c.left + 4, c.top + 2, c.right - 4, c.top + 22, title, c.selected ? col::yellow : col::white, 1, true, 12);
    ui::label(c.left + 6, c.top + 24, c.right - 6, c.top + 40, status, status_colour, 0, true, 11);
}

// This buys nothing: it records which ware the purchase is about. Option, gift and friend are
// reset so that choices made for an earlier ware don't carry over.
void open_buy(App& app, uint8_t kind, uint16_t ware) {
    UiState& ui = *app.ui_state;
    ui.buy_ware = ware;
    ui.buy_kind = kind;
    ui.buy_option = 0;
    ui.buy_gift = false;
    ui.buy_friend.clear();
}

// ---- Pictures ----

ui::Image spray_picture(App& app, const SprayInfo& spray) { return spray_icon(app, spray); }

// A weapon may have several possible picture names, and finding the one that exists means
// searching the client folder. The cache keeps the name that was found, not the image, under the
// weapon's number.
ui::Image shop_weapon_picture(App& app, const WeaponDef& weapon) {
    ShopState& st = shop_state(app);
    const uint32_t generation = app.content_generation.load();
    // A new content generation means that the files may have changed, so the names found before,
    // and the failures too, are thrown away together.
    if (st.pictures_generation != generation) {
        st.weapon_pictures.clear();
        st.pictures_generation = generation;
    }
    auto it = st.weapon_pictures.find(weapon.number);
    if (it == st.weapon_pictures.end()) {
        std::string found;
        for (const std::string& name : weapon_picture_names(weapon)) {
            if (app.client_folder.find(Kind::lobby, name)) {
                found = name;
                break;
            }
        }
        // A failed search is stored as an empty name. That keeps a weapon without a picture from
        // searching the folder again on each frame, and lobby_image turns it into an empty image.
        it = st.weapon_pictures.emplace(weapon.number, std::move(found)).first;
    }
    return lobby_image(app, it->second);
}

// Gives an empty image when the number is unknown for its kind. Kinds other than weapon, force and
// part are treated as sprays.
ui::Image ware_picture(App& app, uint8_t kind, uint16_t number) {
    switch (kind) {
    case ShopWeapon:
        if (const WeaponDef* w = weapon_by_number(number)) return shop_weapon_picture(app, *w);
        return {};
    // Forces are numbered in one byte. Without the check, number 300 would be cut to 44 and show
    // another force's portrait.
    case ShopForce: return number <= 255 ? force_portrait(app, uint8_t(number)) : ui::Image{};
    case ShopPart:
        if (const PartDef* p = part_by_number(number)) return lobby_image(app, p->picture);
        return {};
    default:
        if (const SprayInfo* s = spray_by_number(number)) return spray_picture(app, *s);
        return {};
    }
}

// ---- Weapon card ----

void draw_weapon_card(App& app, const ui::Card& c, const WeaponDef& w, bool shop) {
    Session& s = app.session;
    // The session, the shop config and the loadout are all asked by the wire number, while the
    // picture cache goes by w.number; the two should not be mixed.
    const uint16_t n = w.wire_number();
    const CardScope scope(ShopWeapon, n);
    const int64_t wall = shop_wall(app);
    const bool owned = s.owns_weapon(n);
    // Zero stands for a weapon that isn't owned, and kForGoodLeft marks one that doesn't run out.
    // Any other value is the time left of a rental.
    const uint32_t left = owned ? s.weapon_time_left(n, wall) : 0;
    const bool for_good = owned && left == kForGoodLeft;
    const Loadout kit = s.profile ? s.profile->loadout : Loadout{};
    // Empty slots in the loadout hold kEmpty, so a weapon whose number equals that mark would seem
    // equipped in each of them; the last test rules it out. Without a profile the default loadout
    // is used.
    const bool equipped = std::find(kit.weapons.begin(), kit.weapons.end(), n) != kit.weapons.end() && n != Loadout::kEmpty;
    const SaleEntry sale = sale_of(s.shop_config(), ShopWeapon, n);

    const CardStatus status = weapon_card_status(w, shop, owned, left, sale);
    card_rows(c, w.title, status.text, status.colour);

    // Wear is shown in the inventory alone, for owned weapons that can be traded. The picture then
    // ends 43 above the card's bottom instead of 30, which makes room for the bar.
    const bool wears = !shop && owned && w.is_tradable();
    const uint8_t wear = s.weapon_wear(n);
    ui::image(shop_weapon_picture(app, w), c.left + 10, c.top + 42, c.right - 10, c.bottom - (wears ? 43 : 30), 0xffffffff, true);
    if (wears) {
        // Wear counts down from 100. At 0 the weapon is broken and red, from 1 to 20 orange, from
        // 21 up plain: a wear of 15 fills 0.15 of the bar in orange and reads "15%".
        const uint32_t tint = wear == 0 ? col::red : wear < 21 ? col::orange : 0xffffffff;
        ui::draw_durability(c.left + 12, c.bottom - 40, c.right - 54, c.bottom - 31, float(wear) / 100, tint);
        ui::label(c.right - 52, c.bottom - 44, c.right - 8, c.bottom - 28,
                  wear == 0 ? std::string("BROKEN") : eng::format("%u%%", unsigned(wear)),
                  wear == 0 ? col::red : wear < 21 ? col::orange : col::light_grey, 2, true, 10);
    }

    std::string badge_text;
    uint32_t badge_colour = col::green;
    float badge_size = 11;
    // The first case that fits wins, so an equipped weapon says so even if it is rented, and its
    // time left is then not in the badge.
    if (equipped) {
        badge_text = "EQUIPPED";
        badge_colour = col::kit_green;
    } else if (for_good) {
        badge_text = "OWNED";
    } else if (owned) {
        badge_text = shop ? time_left_text(left) : std::string("RENTED");
        badge_colour = time_left_colour(left);
        badge_size = 10;
    }
    if (!badge_text.empty()) {
        // The inventory's buttons start 144 from the right edge and would crowd a badge at the
        // bottom, so there it moves up beside the status text.
        if (shop) {
            badge(c, badge_text, badge_colour, badge_size);
        } else {
            ui::label(c.left + 100, c.top + 24, c.right - 6, c.top + 40, badge_text, badge_colour, 2, true, badge_size);
        }
    }

    const float y = c.bottom - 27;
    if (shop) {
        // A rented weapon can still be bought, to lengthen the rental or keep it for good; only
        // ownership for good rules it out.
        const bool can_buy = sale.listed && !sale.offers.empty() && !for_good;
        const char* hint = for_good      ? "You own it for good"
                           : sale.listed ? (owned ? "Rent it for longer, or buy it for good" : "Rent it or buy it")
                                         : "Not on sale";
        // In a tour, the first weapon of the frame that can be rented.
        if (can_buy && !owned && app.autotest_on) {
            if (!ui::tour_spot("Weapon to rent")) ui::tour_name("Weapon to rent");
        }
        if (ui::card_button(kCardMain, "buy_1", c.right - 96, y, can_buy, hint)) open_buy(app, ShopWeapon, n);
        std::string view = weapon_stats_text(w);
        if (sale.listed && !sale.offers.empty()) view += "\n" + offers_text(ShopWeapon, n, sale);
        ui::card_button(kCardView, "view_1", c.right - 48, y, true, view.c_str());
        // The shop's card ends here. What follows belongs to the inventory: the kit, mending and
        // selling.
        return;
    }

    // The kit button.
    if (w.slot == SlotThrowing && equipped) {
        // An equipped throwable can be taken out again. For other slots the button is disabled
        // while the weapon is equipped, and it leaves the kit when another replaces it.
        if (ui::card_button(kCardMain, "using_1", c.right - 144, y, true, "In your kit: take it out")) {
            // set_loadout takes force and kit together, so the current force is passed along
            // unchanged, or 0 when there is no profile.
            s.set_loadout(s.profile ? s.profile->force : 0, take_out_throwable(kit, n));
            app.sounds.play_menu(3);
            ui::notify(ui::Toast::success, "%s taken out of your kit.", w.title.c_str());
        }
    } else if (ui::card_button(kCardMain, "using_1", c.right - 144, y, owned && !equipped,
                               equipped ? "In your kit" : "Put it in your kit")) {
        // put_in_kit works out the new kit and which weapon had to give way. change.replaced is
        // null when none did, and the message then names the slot instead.
        const KitChange change = put_in_kit(kit, w);
        s.set_loadout(s.profile ? s.profile->force : 0, change.kit);
        app.sounds.play_menu(3);
        if (change.replaced) {
            ui::notify(ui::Toast::success, "%s equipped in place of the %s.", w.title.c_str(), change.replaced->title.c_str());
        } else {
            ui::notify(ui::Toast::success, "%s equipped as your %s weapon.", w.title.c_str(), weapon_slot_name(w.slot));
        }
    }
    if (wears) {
        const std::string hint = wear < 100 ? eng::format("Mend it: %u%% left, SP %s to make it whole", unsigned(wear),
                                                          eng::with_thousands(s.mend_price(n)).c_str())
                                            : std::string("It needs no mending");
        if (ui::card_button(kCardSecond, "repair_1", c.right - 96, y, wear < 100, hint.c_str())) {
            // Nothing is mended or sold on the card itself. The deal_ fields hold the ware and
            // what is wanted, 0 in deal_sell for mending and 1 for selling.
            app.ui_state->deal_ware = n;
            app.ui_state->deal_kind = ShopWeapon;
            app.ui_state->deal_sell = 0;
        }
    }
    // One rule supplies both the button's state and its hint, so the reason shown can't disagree
    // with whether the sale is possible.
    const Rule sell = weapon_sell_rule(s, w, wall);
    if (ui::card_button(kCardSell, "sell_1", c.right - 48, y, sell.enabled, sell.hint.c_str())) {
        app.ui_state->deal_ware = n;
        app.ui_state->deal_kind = ShopWeapon;
        app.ui_state->deal_sell = 1;
    }
}

// ---- Forces ----

int force_tab_bar(App& app, const ui::PageNode& page, int node_id, int* scroll, int selected_force, bool dim_unowned) {
    // Returns the number of the force clicked in this frame, or -1 for none, which is also the
    // answer when the page has no such bar.
    const ui::PageNode* bar = page.find(node_id, "HORIZBARCTRL");
    if (!bar) return -1;
    // Index 0 is the left arrow and 1 the right. An arrow that the page doesn't define keeps has
    // at false and gets no click area.
    float lr[2][4] = {};
    bool has[2] = {false, false};
    std::vector<std::array<float, 4>> slots;
    for (const ui::PageNode& child : bar->children) {
        int l = 0, t = 0, r = 0, b = 0;
        if (!child.rect(l, t, r, b)) continue;
        const std::array<float, 4> box{float(l), float(t), float(r), float(b)};
        if (child.type == "LEFT" || child.type == "RIGHT") {
            const int side = child.type == "LEFT" ? 0 : 1;
            std::copy(box.begin(), box.end(), lr[side]);
            has[side] = true;
        } else if (child.type == "IMAGE") {
            // The page decides how many tabs there are: each IMAGE child with a rectangle is one
            // slot, in the order of the children.
            slots.push_back(box);
        }
    }
    const std::vector<const ForceDef*> forces = all_forces();
    // The caller keeps the scroll between frames, so it is clamped to the present counts before
    // use and again after an arrow moves it.
    const int count = int(forces.size()), shown = int(slots.size());
    *scroll = clamp_force_scroll(*scroll, count, shown);
    for (int side = 0; side < 2; ++side) {
        if (!has[side]) continue;
        // The click area reaches 2 past the arrow at the sides and 6 above and below, which makes
        // a small arrow easier to hit.
        if (ui::region(node_id * 10 + 1 + side, lr[side][0] - 2, lr[side][1] - 6, lr[side][2] + 2, lr[side][3] + 6)) {
            *scroll = clamp_force_scroll(*scroll + (side == 0 ? -1 : 1), count, shown);
        }
    }
    int clicked = -1;
    // With 12 forces, 8 slots and a scroll of 4, the slots show forces 4 to 11. The second test
    // leaves slots empty when there are fewer forces than slots.
    for (int i = 0; i < shown && *scroll + i < count; ++i) {
        const ForceDef& f = *forces[size_t(*scroll + i)];
        const auto& b = slots[size_t(i)];
        bool hovered = false;
        ui::tour_name("Force tab:" + f.code);
        // The id follows the force's place in the whole list, not the slot, so a tab keeps its id
        // when the bar scrolls.
        if (ui::region(node_id * 100 + *scroll + i, b[0], b[1], b[2], b[3], &hovered)) clicked = f.number;
        // Forces with a price of 0 count as owned, so they aren't dimmed even if the session has
        // no record of them.
        const bool owned = f.price == 0 || app.session.owns_force(f.number);
        ui::sprite(mark_sprite_name(f), 0, 1, b[0] + 0.5f, b[1] + 0.5f, b[2] - 0.5f, b[3] - 0.5f,
                   dim_unowned && !owned ? 0xff787878 : 0xffffffff);
        if (f.number == selected_force) {
            ui::frame_line(ImGui::GetWindowDrawList(), b[0], b[1], b[2], b[3], col::outline, 2);
        } else if (hovered) {
            ui::fill(b[0], b[1], b[2], b[3], 0x16ffffff);
        }
    }
    return clicked;
}

void draw_force_stats(const ForceDef& f, const WornBonus& bonus) {
    const char* labels[5] = {"Moving speed", "Special point", "Avoid headshot", "Upper Defense", "Legs Defense"};
    // The values follow the order of the labels. Speed is a factor around 1 and is shown as ten
    // times the difference: 1.05 gives +0.5. The defences are fractions, so 0.1 gives 10%. The
    // bonuses of worn parts are added in these shown units.
    const float values[5] = {(f.speed - 1) * 10 + bonus.speed, bonus.sp_bonus, f.avoid_headshot * 100 + bonus.head_avoid,
                             f.upper_defense * 100 + bonus.upper, f.lower_defense * 100 + bonus.lower};
    for (int i = 0; i < 5; ++i) {
        const float top = 541 + 21 * float(i);
        ui::label(207, top, 341, top + 18, labels[i], col::light_grey, 0, true, 11);
        // Speed can fall below normal, so its sign comes from the number; the others have a fixed
        // plus in front of a whole percentage.
        const std::string value = i == 0 ? eng::format("%+.1f", double(values[i])) : eng::format("+%.0f%%", double(values[i]));
        ui::label(201, top, 335, top + 18, value, values[i] > 0 ? col::green : col::light_grey, 2, true, 11);
    }
}

void draw_force_card(App& app, const ui::Card& c, const ForceDef& f, bool shop) {
    Session& s = app.session;
    const CardScope scope(ShopForce, f.number);
    const uint32_t left = s.force_time_left(f.number, shop_wall(app));
    const bool current = s.profile && s.profile->force == f.number;
    const SaleEntry sale = sale_of(s.shop_config(), ShopForce, f.number);
    const SaleEntry::Offer* cheapest = cheapest_offer(sale);
    std::string status;
    uint32_t colour = col::white;
    // A price of 0 is tested before the sale, so a free force reads "Free" whether or not the shop
    // lists it. A listed force without offers gets an empty status.
    if (f.price == 0) {
        status = "Free";
    } else if (sale.listed) {
        status = cheapest ? price_line(ShopForce, f.number, *cheapest) : std::string();
    } else {
        status = "NOT ON SALE";
        colour = col::grey;
    }
    card_rows(c, f.name, status, colour);
    ui::image(force_portrait(app, f.number), c.left + 10, c.top + 40, c.right - 10, c.bottom - 28, 0xffffffff, true);
    // The force in use may have no time on record, and a left of 0 would make no sense as a
    // countdown, so it says "IN USE" just as one owned for good does.
    if (current && (left == kForGoodLeft || left == 0)) {
        badge(c, "IN USE", col::kit_green, 10);
    } else if (current) {
        badge(c, time_left_text(left), col::kit_green, 10);
    } else if (left == kForGoodLeft) {
        badge(c, "OWNED", col::green, 11);
    } else if (left != 0) {
        badge(c, time_left_text(left), time_left_colour(left), 10);
    }
    const float y = c.bottom - 27;
    // A rented force that is still on sale gets the buy button, so that it can be kept longer.
    // Once it is off sale there is nothing to extend, and the button lets the player use it
    // instead.
    if (left == kForGoodLeft || (left != 0 && !sale.listed)) {
        if (ui::card_button(kCardMain, "using_1", c.right - 96, y, !current, current ? "In use" : "Play as this force")) {
            // Only the force is meant to change, so the present loadout is handed back with it.
            s.set_loadout(f.number, s.profile ? s.profile->loadout : Loadout{});
        }
    } else {
        const char* hint = !sale.listed ? "Not on sale" : left != 0 ? "Keep it longer, or buy it for good" : "Join this force";
        if (sale.listed && cheapest && left == 0 && f.price != 0) ui::tour_spot_page("Force to buy:" + f.code, c.right - 96, y, c.right - 53, y + 23);
        if (ui::card_button(kCardMain, "buy_1", c.right - 96, y, sale.listed && cheapest, hint)) open_buy(app, ShopForce, f.number);
    }
    std::string view = eng::format("%s  (%s)\nSpeed %.2f   Upper armour %.0f%%   Lower armour %.0f%%", f.name.c_str(),
                                   f.nation.c_str(), double(f.speed), double(f.upper_defense) * 100,
                                   double(f.lower_defense) * 100);
    if (f.price != 0 && sale.listed) view += "\n" + offers_text(ShopForce, f.number, sale);
    ui::card_button(kCardView, "view_1", c.right - 48, y, true, view.c_str());
    // Selling is offered outside the shop, for forces that cost something and are held. A rented
    // one shows the button disabled, with the reason in its hint.
    if (!shop && f.price != 0 && left != 0) {
        if (left == kForGoodLeft) {
            const std::string hint = "Leave this force for SP " + eng::with_thousands(s.sell_back_price(ShopForce, f.number));
            ui::tour_name("Force to sell:" + f.code);
            if (ui::card_button(kCardSecond, "sell_1", c.right - 144, y, true, hint.c_str())) {
                app.ui_state->deal_ware = f.number;
                app.ui_state->deal_kind = ShopForce;
                app.ui_state->deal_sell = 1;
            }
        } else {
            ui::card_button(kCardSecond, "sell_1", c.right - 144, y, false, "A rented force cannot be sold");
        }
    }
}

// ---- Parts and items ----

void draw_part_card(App& app, const ui::Card& c, const PartDef& p, bool shop) {
    Session& s = app.session;
    const CardScope scope(ShopPart, p.number);
    const int64_t wall = shop_wall(app);
    const bool owned = s.owned_part(p.number) != nullptr;
    const bool wearable = p.kind == PartWearable;
    // Other kinds of part can be owned but not worn, so the session is asked just for wearables.
    const bool worn = wearable && s.is_worn(p.number);
    const SaleEntry sale = sale_of(s.shop_config(), ShopPart, p.number);
    // Part cards take the first offer for the price line and the hint, where force and spray cards
    // look for the cheapest. The pointer leads into the local sale and is good for this call
    // alone.
    const SaleEntry::Offer* first = sale.offers.empty() ? nullptr : &sale.offers.front();
    const uint32_t xp = s.profile ? s.profile->xp : 0;
    // A required rank below 1 means that there is no limit. Otherwise the player's rank is worked
    // out from the experience, which is 0 without a profile.
    const bool rank_ok = p.required_rank < 1 || int(rank_of_xp(xp)) >= p.required_rank;
    const std::string status = shop ? (first ? price_line(ShopPart, p.number, *first) : std::string())
                                     : part_status_text(s, p, wall);
    card_rows(c, p.title, status, col::white);
    if (!p.picture.empty()) ui::image(lobby_image(app, p.picture), c.left + 10, c.top + 42, c.right - 10, c.bottom - 30, 0xffffffff, true);
    if (wearable) {
        const std::string summary = part_summary(p);
        if (!summary.empty()) ui::label(c.left + 6, c.top + 40, c.right - 6, c.top + 56, summary, col::green, 2, true, 10);
    }
    if (worn) {
        badge(c, "WORN", col::kit_green, 11);
    } else if (owned) {
        // In the shop the status row holds the price, so the badge carries the state of ownership.
        // In the inventory that row already has it, and "OWNED" is enough.
        badge(c, shop ? part_status_text(s, p, wall) : std::string("OWNED"), col::green, 10);
    }
    const float y = c.bottom - 27;
    if (shop) {
        const uint32_t sp = s.profile ? s.profile->sp : 0;
        // The first reason that applies is shown. SP steers the hint alone: the button's state
        // depends on the listing, an offer and the rank.
        const char* hint = !sale.listed ? "Not on sale"
                           : !rank_ok   ? "Your rank is too low"
                           : (!first || sp < first->price) ? "Not enough SP"
                                                           : "Buy it";
        if (p.effect == UseNameColour) ui::tour_spot_page("Name Colour buy", c.right - 96, y, c.right - 53, y + 23);
        if (ui::card_button(kCardMain, "buy_1", c.right - 96, y, sale.listed && first && rank_ok, hint)) open_buy(app, ShopPart, p.number);
    } else if (!wearable) {
        // Some items take effect by themselves once bought; for these the button stays disabled
        // and the hint says why.
        const bool usable = usable_item(p.effect);
        if (p.effect == UseNameColour && owned) ui::tour_spot_page("Name Colour use", c.right - 96, y, c.right - 53, y + 23);
        if (ui::card_button(kCardMain, "using_1", c.right - 96, y, owned && usable,
                            usable ? "Use it" : "It works by itself, from the moment it was bought")) {
            UiState& ui = *app.ui_state;
            // Picking the item up for use sets all three fields together, so nothing remains from
            // the item before. The text starts as the present code name for UseNewCodeName and
            // empty for other effects.
            ui.use_item = p.number;
            ui.use_text = p.effect == UseNewCodeName && s.profile ? s.profile->code_name : std::string();
            ui.use_value = s.profile ? use_value_for(*s.profile, p.effect) : 0;
        }
    } else {
        // One call serves both ways: equip_item gets the same number whether the hint says "Wear
        // it" or "Take it off".
        if (ui::card_button(kCardMain, "using_1", c.right - 96, y, owned, worn ? "Take it off" : "Wear it")) s.equip_item(p.number);
        // Only parts owned for good can be sold back. A rented one has no sell button at all,
        // unlike a rented force, whose button is drawn disabled.
        if (owned && s.part_time_left(p.number, wall) == kForGoodLeft) {
            const std::string hint = "Sell it back for SP " + eng::with_thousands(s.sell_back_price(ShopPart, p.number));
            if (ui::card_button(kCardSecond, "sell_1", c.right - 144, y, true, hint.c_str())) {
                app.ui_state->deal_ware = p.number;
                app.ui_state->deal_kind = ShopPart;
                app.ui_state->deal_sell = 1;
            }
        }
    }
    std::string view = p.title + "\n" + p.info;
    if (wearable) {
        const std::string effects = part_effects_text(p);
        if (!effects.empty()) view += "\n\n" + effects;
    }
    if (sale.listed) view += "\n" + offers_text(ShopPart, p.number, sale);
    ui::card_button(kCardView, "view_1", c.right - 48, y, true, view.c_str());
}

// ---- Sprays ----

void draw_spray_card(App& app, const ui::Card& c, const SprayInfo& spray, bool shop) {
    Session& s = app.session;
    const CardScope scope(ShopSpray, spray.number);
    // Ownership of a spray is read from its time left alone, with 0 meaning that it isn't owned.
    const uint32_t left = s.item_time_left(spray.number, shop_wall(app));
    const bool owned = left != 0;
    // The session may still name a spray whose rental has run out; asking for ownership too keeps
    // it from showing as carried.
    const bool carried = owned && s.spray == spray.number;
    const SaleEntry sale = sale_of(s.shop_config(), ShopSpray, spray.number);
    const SaleEntry::Offer* cheapest = cheapest_offer(sale);
    std::string status = !sale.listed ? std::string("NOT ON SALE")
                         : cheapest   ? price_line(ShopSpray, spray.number, *cheapest)
                                      : std::string();
    // Outside the shop the price line is replaced by the time left, and is empty for a spray that
    // isn't owned.
    if (!shop) status = left == kForGoodLeft ? std::string("For good") : owned ? time_left_text(left) : std::string();
    card_rows(c, spray.name, status, shop && !sale.listed ? col::grey : col::white);
    ui::image(spray_picture(app, spray), c.left + 30, c.top + 42, c.right - 30, c.bottom - 30, 0xffffffff, true);
    if (carried) {
        badge(c, "CARRIED", col::kit_green, 11);
    } else if (shop && owned) {
        badge(c, left == kForGoodLeft ? std::string("For good") : time_left_text(left), time_left_colour(left), 10);
    }
    const float y = c.bottom - 27;
    if (shop) {
        const bool for_good = left == kForGoodLeft;
        const char* hint = for_good ? "You own it for good" : sale.listed ? "Buy it" : "Not on sale";
        if (ui::card_button(kCardMain, "buy_1", c.right - 96, y, sale.listed && !for_good, hint)) open_buy(app, ShopSpray, spray.number);
    } else if (ui::card_button(kCardMain, "using_1", c.right - 96, y, owned, carried ? "Put it away" : "Carry it into your matches")) {
        // Number 0 stands for no spray, so pressing the button on the carried one puts it away.
        s.set_spray(carried ? 0 : spray.number);
    }
    std::string view = std::string(spray.name) + "\n" + kSprayMark;
    if (sale.listed) view += "\n" + offers_text(ShopSpray, spray.number, sale);
    ui::card_button(kCardView, "view_1", c.right - 48, y, true, view.c_str());
}

// Without a spray both nodes are left alone. For one owned for good and carried, the last line
// reads "You own it: For good, and carry it."
void draw_spray_detail(App& app, const ui::PageNode& page, int image_node, int text_node, const SprayInfo* spray) {
    if (!spray) return;
    ui::node_image(page, image_node, spray_picture(app, *spray), true);
    std::string text = std::string(spray->name) + "\n\n" + kSprayMark;
    const uint32_t left = app.session.item_time_left(spray->number, shop_wall(app));
    if (left != 0) {
        text += "\n\nYou own it: " + (left == kForGoodLeft ? std::string("For good") : time_left_text(left)) +
                (app.session.spray == spray->number ? ", and carry it." : ".");
    }
    ui::node_text(page, text_node, text, col::light_grey);
}

void draw_item_detail(App& app, const ui::PageNode& page, int image_node, int text_node, const PartDef* part) {
    if (!part) return;
    if (!part->picture.empty()) ui::node_image(page, image_node, lobby_image(app, part->picture), true);
    std::string text = part->title + "\n\n" + part->info;
    if (part->kind == PartWearable) {
        const std::string effects = part_effects_text(*part);
        if (!effects.empty()) text += "\n\n" + effects;
    }
    const std::string status = part_status_text(app.session, *part, shop_wall(app));
    // An empty status means that there is nothing to say about ownership, so the whole line is
    // left out and not just its end.
    if (!status.empty()) text += "\n\nYou own it: " + status + ".";
    ui::node_text(page, text_node, text, col::light_grey);
}

// ---- Item shop cards ----

void draw_bag_card(App& app, const ui::Card& c, const ShopConfig::Capsule& bag) {
    Session& s = app.session;
    // The numbers 10 to 13 on this and the following cards serve just to keep their ids apart from
    // each other and from the ware kinds. A new type of card needs a number of its own.
    const CardScope scope(10, bag.id);
    card_rows(c, bag.name, "SP " + eng::with_thousands(bag.price), col::white);
    ui::image(lobby_image(app, bag.picture), c.left + 10, c.top + 42, c.right - 10, c.bottom - 30, 0xffffffff, true);
    // The session lists the bags that are held, so a bag missing from it counts as 0.
    uint32_t count = 0;
    for (const OwnedItem& b : s.bags) {
        if (b.number == bag.id) {
            count = b.count;
            break;
        }
    }
    ui::label(c.left + 6, c.bottom - 26, c.left + 110, c.bottom - 4, eng::format("YOU HAVE %u", unsigned(count)),
              count > 0 ? col::kit_green : col::grey, 0, true, 10);
    const uint32_t sp = s.profile ? s.profile->sp : 0;
    // The limit is 99: with 98 the button still works and brings the count to 99, where it stops.
    // Lack of SP is named before the limit if both apply.
    const bool enabled = sp >= bag.price && count < 99;
    const char* hint = enabled ? "Buy one: it goes to your inventory's Gift tab"
                       : sp < bag.price ? "Not enough SP"
                                        : "You can keep no more";
    if (ui::card_button(kCardMain, "buy_1", c.right - 48, c.bottom - 27, enabled, hint)) s.buy_bag(bag.id, 1);
}

void draw_horror_card(App& app, const ui::Card& c) {
    Session& s = app.session;
    // The card's index is brought into range before it is used, since it picks an entry of
    // horror_items directly; -1 would become 0.
    const uint8_t index = uint8_t(std::clamp(c.index, 0, int(kHorrorItemCount) - 1));
    const HorrorItem& item = horror_item(index);
    const CardScope scope(11, index);
    const uint32_t count = s.horror_items[index];
    card_rows(c, item.name, "SP " + eng::with_thousands(item.price), col::white);
    ui::image(app.ui_art.image(Kind::menu, item.icon), c.left + 70, c.top + 46, c.right - 70, c.bottom - 34, 0xffffffff, true);
    ui::label(c.left + 6, c.top + 40, c.right - 6, c.top + 56, item.undead_only ? "An undead's" : "A human's",
              item.undead_only ? col::orange : col::green, 2, true, 10);
    badge(c, eng::format("YOU HAVE %u", unsigned(count)), count > 0 ? col::kit_green : col::grey, 10);
    const uint32_t sp = s.profile ? s.profile->sp : 0;
    // Here the limit comes before the price in the hint. A count of 98 still allows one more,
    // which makes 99.
    const char* hint = count > 98 ? "You can carry no more" : sp >= item.price ? "Buy one" : "Not enough SP";
    if (ui::card_button(kCardMain, "buy_1", c.right - 48, c.bottom - 27, count <= 98 && sp >= item.price, hint)) s.shop_horror(index, 1);
}

void draw_crate_card(App& app, const ui::Card& c, size_t parts_on_sale) {
    Session& s = app.session;
    // Card 1 is the crate for 30 days and any other index the one for 7. The long one costs 1000
    // SP a day, the short one about 1714.
    const bool month = c.index == 1;
    const uint16_t days = month ? 30 : 7;
    const uint32_t price = month ? 30000 : 12000;
    const CardScope scope(12, days);
    card_rows(c, eng::format("Supply Crate (%u days)", unsigned(days)), "SP " + eng::with_thousands(price), col::white);
    ui::image(app.ui_art.image(Kind::lobby, month ? "supplycrate_001_30d_lb.bmp" : "supplycrate_001_7d_lb.bmp"),
              c.left + 10, c.top + 42, c.right - 10, c.bottom - 30, 0xffffffff, true);
    const uint32_t sp = s.profile ? s.profile->sp : 0;
    // The caller counts the parts on sale. With none the crate can't be bought, however much SP
    // there is, and the hint gives that reason first.
    const bool enabled = parts_on_sale != 0 && sp >= price;
    const char* hint = parts_on_sale == 0 ? "Your force cannot use the Supply Crate" : sp >= price ? "Buy it and open it" : "Not enough SP";
    if (ui::card_button(kCardMain, "buy_1", c.right - 48, c.bottom - 27, enabled, hint)) s.buy_crate(days);
}

// ---- Gift tab ----

void draw_gift_tab_card(App& app, const ui::Card& c, const GiftRow& row) {
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    // The row's whole key keeps its buttons apart from every other row's.
    const CardScope scope(13, row.key);
    const float picture[4] = {c.left + 10, c.top + 42, c.right - 10, c.bottom - 30};
    // The row's kind says which of its fields may be read: bag_ptr for a bag, gift_ptr for a gift
    // and box_index for a box.
    if (row.kind == GiftRow::bag) {
        // The player may hold a bag that the shop has dropped. The card then falls back on a
        // general name and picture, and the bag can't be opened.
        const ShopConfig::Capsule* def = s.find_bag(row.bag_ptr->number);
        card_rows(c, def ? def->name : std::string("Duffle Bag"), eng::format("x %u", unsigned(row.bag_ptr->count)), col::white);
        ui::image(lobby_image(app, def && !def->picture.empty() ? def->picture : std::string("dufflebag_a_lb.bmp")),
                  picture[0], picture[1], picture[2], picture[3], 0xffffffff, true);
        if (ui::card_button(kCardMain, "using_1", c.right - 48, c.bottom - 27, def != nullptr,
                            def ? "Open it" : "The shop no longer knows this bag")) {
            ui.picked_gift = row.key;
            s.open_bag(row.bag_ptr->number);
        }
    } else if (row.kind == GiftRow::gift) {
        const proto::Inventory::Gift& g = *row.gift_ptr;
        // A kind beyond the known ones is cut down to ShopSpray, so the name and the picture are
        // looked up under the same kind.
        const uint8_t kind = std::min<uint8_t>(g.kind, ShopSpray);
        card_rows(c, ware_name(kind, g.item), "From " + g.sender, col::green);
        ui::image(ware_picture(app, kind, g.item), picture[0], picture[1], picture[2], picture[3], 0xffffffff, true);
        badge(c, "GIFT", col::kit_green, 11);
        ui::tour_name("Open a gift");
        if (ui::card_button(kCardMain, "using_1", c.right - 48, c.bottom - 27, true, "Open the gift: it is yours")) {
            // The row's key is kept for the page, while the service is asked by the gift's own id.
            ui.picked_gift = row.key;
            s.open_gift(g.id);
        }
    } else {
        const BoxInfo& box = box_info(row.box_index);
        const uint32_t count = s.rewards ? s.rewards->boxes[row.box_index] : 0;
        card_rows(c, box.name, eng::format("x %u", unsigned(count)), col::white);
        ui::image(lobby_image(app, box.icon), picture[0], picture[1], picture[2], picture[3], 0xffffffff, true);
        ui::tour_name("Open a box");
        // While a box result is still held, no further box can be opened, so results are dealt
        // with one at a time.
        if (ui::card_button(kCardMain, "using_1", c.right - 96, c.bottom - 27, !s.box_result, "Open it")) {
            ui.picked_gift = row.key;
            // The start time is reset before the request, so the new box doesn't go on with the
            // animation of the last one.
            ui.box_anim_start = -1;
            s.open_box(row.box_index);
        }
    }
}

// ---- Preview and wallet ----

void draw_soldier_preview(App& app, uint8_t force, float top, uint16_t part) {
    // The changes below are made to a local list for the picture, so trying a part on doesn't
    // equip it.
    std::vector<uint16_t> parts = app.session.worn_parts(force);
    if (part != 0) {
        // A part is tried on only if it is wearable and made for this force. Otherwise the soldier
        // appears in the worn parts alone.
        if (const PartDef* tried = part_by_number(part); tried && tried->kind == PartWearable && tried->force == force) {
            // The tried part takes the place of what is worn in its slot; without this the soldier
            // would have two parts there. Numbers that aren't known stay in the list.
            std::erase_if(parts, [&](uint16_t n) {
                const PartDef* p = part_by_number(n);
                return p && p->slot == tried->slot;
            });
            parts.push_back(part);
        }
    }
    // The soldier sways between -12 and 12, and a full swing takes about 10.5 seconds (2 pi /
    // 0.6).
    const float turn = std::sin(0.6f * float(app.now)) * 12;
    ui::push_clip(30, top, 346, 734);
    const ui::Image body = soldier_image(app, force, turn, parts);
    // With no picture yet, "Loading..." appears only while one is on its way; if none is, the area
    // stays empty.
    if (body.texture != 0) {
        ui::image(body, 30, top, 346, 734, 0xffffffff, true);
    } else if (soldier_loading(app, force, parts)) {
        ui::label(30, top, 346, 734, "Loading...", col::grey, 1, true, 12);
    }
    ui::pop_clip();
}

// Coins are kept by the session itself, so they are shown even without a profile, when SP reads 0.
void draw_wallet_line(App& app, const ui::PageNode& page, int32_t sp_node, int32_t coins_node) {
    const uint32_t sp = app.session.profile ? app.session.profile->sp : 0;
    ui::node_label(page, sp_node, "SP : " + eng::with_thousands(sp), col::white, 0);
    ui::node_label(page, coins_node, eng::format("Coins : %u", unsigned(app.session.coins)), col::light_grey, 0);
}

}  // namespace lkv
