// The inventory: the character, weapon, item, gift and spray pages, each with the kit bar.
#include <imgui.h>

#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Rules/names.h"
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

// Runs ahead of the page's own content in each frame. It can change the kit, the inventory tab
// and, through Back, the screen, so the caller has to check the screen again afterwards.
void inventory_kit_bar(App& app, const ui::Page& page) {
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    // Taken once, before any control of the bar or the page can alter the kit in this frame. The
    // flag keeps later frames from overwriting it with a changed kit, which would leave Restore
    // nothing to go back to.
    if (!ui.kit_snapshot_taken) {
        ui.kit_snapshot.force = s.profile ? s.profile->force : 0;
        ui.kit_snapshot.weapons = s.profile ? s.profile->loadout : Loadout{};
        ui.kit_snapshot_taken = true;
    }
    if (ui::node_button(page, kInventorySave, true, nullptr, "Save your kit")) {
        // kit_saved_text can change the kind through the pointer, so success is only the starting
        // value. The text goes through a %s format so that a percent sign in it is not read as a
        // format code.
        ui::Toast kind = ui::Toast::success;
        const std::string text = kit_saved_text(s, &kind);
        ui::notify(kind, "%s", text.c_str());
    }
    if (ui::node_button(page, kInventoryRestore, true, nullptr, "Put your kit back as you found it")) {
        s.set_loadout(ui.kit_snapshot.force, ui.kit_snapshot.weapons);
    }
    // Only automatic test runs need these names. A child that is no tab, or that has no rectangle,
    // is passed over, and the tab with id 3 gets a name of its own.
    if (app.autotest_on) {
        if (const ui::PageNode* tabs = page.find(3, "TABCTRL")) {
            for (const ui::PageNode& t : tabs->children) {
                int l = 0, top = 0, r = 0, b = 0;
                if (t.type != "TAB" || !t.rect(l, top, r, b)) continue;
                ui::tour_spot_page(t.id() == 3 ? std::string("Gift tab") : "Inventory tab " + std::to_string(t.id()), float(l),
                               float(top), float(r), float(b));
            }
        }
    }
    // The sheet's own tabs are 0 to 3; sprays are tab 4 and are drawn apart. Choosing a tab drops
    // the picks that would not fit it: tab 1 resets slot_tab and picked, tab 2 slot_tab and
    // picked_part, and tab 3 only picked_gift.
    if (const int tab = ui::node_tabs(page, kInventoryTabs, ui.inventory_tab); tab >= 0 && tab <= 3) {
        ui.inventory_tab = tab;
        if (tab <= 2) ui.slot_tab = 0;
        if (tab <= 1) ui.picked = -1;
        if (tab == 2) ui.picked_part = -1;
        if (tab == 3) ui.picked_gift = -1;
    }
    // picked_part serves the spray page as well as the item page, so it is cleared to keep an
    // item's number from marking a spray. Clicking the tab while already on it leaves the pick
    // alone.
    if (ui::tab_text(kInventorySprayTab, 785, 109, 889, 139, "Spray item", ui.inventory_tab == 4) && ui.inventory_tab != 4) {
        ui.inventory_tab = 4;
        ui.picked_part = -1;
    }
    draw_wallet_line(app, page, 9, 10);
    tour_spot_node(app, page, kInventoryBack, "Inventory back");
    if (ui::node_button(page, kInventoryBack, true, nullptr, "Back")) shop_back(app);
}

namespace {

// The frame every inventory page shares; the content runs between.
template <class Content>
void inventory_page(App& app, const char* sheet, const char* id, std::span<const int> hidden, Content content) {
    ui::Page& page = cached_sheet(app, sheet);
    ui::begin_page(id);
    // The menu's answer is held until end_page has run, so a change it brings does not happen in
    // the middle of a drawn page.
    const int action = draw_menu_bar(app, 3);
    // The nodes listed in hidden are left out here, so that the page can write in their place
    // itself.
    page.draw(hidden);
    // If the kit bar has moved to another screen, the content is skipped, while the status line
    // and end_page still run to finish the page. A change of tab does not touch app.screen, so the
    // old content is drawn for the rest of that frame.
    const Screen before = app.screen;
    inventory_kit_bar(app, page);
    if (app.screen == before) content(page);
    draw_status_line(app, "Inventory");
    ui::end_page();
    page_action(app, action);
}

// Nodes of the PageItem sheet, which the item, gift and spray pages share. The item and spray
// pages hand the same two ids to their detail drawing, so the numbers have to match there.
constexpr int kItemTexts[] = {11, 111};

void empty_at(float top, float bottom, const char* text) { ui::label(359, top, 996, bottom, text, col::grey, 1, true, 12); }

}  // namespace

// The page shows a force without wearing it: shown_force is only a view and no click in this
// function calls set_loadout. Slot tab 0 lists the forces, and the other tabs list the parts for
// the shown force.
void character_inventory(App& app) {
    inventory_page(app, "PageCharacter", "##page_character", {}, [&](const ui::Page& page) {
        Session& s = app.session;
        UiState& ui = *app.ui_state;
        ShopState& st = shop_state(app);
        // A negative value means that nothing has been chosen yet, so the page starts with the
        // force being worn, or with force 0 when there is no profile.
        if (ui.shown_force < 0) ui.shown_force = s.profile ? s.profile->force : 0;
        if (const int f = force_tab_bar(app, page, 6, &ui.force_scroll, ui.shown_force, true); f >= 0) ui.shown_force = f;
        const uint8_t shown = uint8_t(std::clamp(ui.shown_force, 0, 255));
        // May be null for a number without a force. The stats are then left out, and every slot
        // tab but the first stays blank.
        const ForceDef* force = force_by_number(shown);
        draw_soldier_preview(app, shown, 188, 0);
        if (force) draw_force_stats(*force, worn_part_bonus(s.worn_parts(shown), shown));
        // A part picked under one slot has no meaning under another, so the pick is cleared, but
        // only on a real change of tab.
        if (const int tab = ui::node_tabs(page, kInventorySlotTabs, ui.slot_tab); tab >= 0 && tab != ui.slot_tab) {
            ui.slot_tab = tab;
            ui.picked_part = -1;
        }
        if (ui.slot_tab == 0) {
            st.forces = usable_forces(s);
            // This refers to the list held in the shop state, and the card callback reads through
            // it. The list must not be rebuilt until node_cards has returned.
            const auto& list = st.forces;
            int at = -1;
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i]->number == ui.shown_force) at = int(i);
            }
            const int clicked = ui::node_cards(page, kInventoryCards, int(list.size()), at,
                                               [&](const ui::Card& c) { draw_force_card(app, c, *list[size_t(c.index)], false); });
            // The soldier and the stats were drawn earlier in the frame, so a click shows its
            // force from the next frame on.
            if (clicked >= 0) ui.shown_force = list[size_t(clicked)]->number;
            if (list.empty()) empty_at(262, 292, "You own nothing in this category yet.");
        } else if (force) {
            st.parts = parts_for_slot(s, shown, ui.slot_tab, true);
            const auto& list = st.parts;
            int at = -1;
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i]->number == ui.picked_part) at = int(i);
            }
            const int clicked = ui::node_cards(page, kInventoryCards, int(list.size()), at,
                                               [&](const ui::Card& c) { draw_part_card(app, c, *list[size_t(c.index)], false); });
            if (clicked >= 0) ui.picked_part = list[size_t(clicked)]->number;
            if (list.empty()) empty_at(262, 292, "No parts of this kind for this force yet: the Character Shop sells them.");
        }
    });
}

// The left side shows the six slots of the kit and the right side the owned weapons of one slot
// tab. The left side reads the profile, while the list on the right is kept between frames and
// rebuilt only when something it depends on changes.
void weapon_inventory(App& app) {
    inventory_page(app, "PageWeapon", "##page_weapon", {}, [&](const ui::Page& page) {
        Session& s = app.session;
        UiState& ui = *app.ui_state;
        ShopState& st = shop_state(app);
        // A copy, so the six slots are drawn from one unchanging kit even if the force bar sets a
        // new one in this frame. Without a profile the default values stand in.
        const proto::Profile profile = s.profile ? *s.profile : proto::Profile{};
        st.forces = usable_forces(s);
        const ForceDef* worn = force_by_number(profile.force);
        const int count = int(st.forces.size());
        if (const int step = ui::node_horizbar(page, kInventoryForceBar, worn ? worn->name : std::string("?"), count >= 2); step != 0 && count > 0) {
            // If the worn force is not in the list, stepping starts from the first entry.
            int at = 0;
            for (int i = 0; i < count; ++i) {
                if (st.forces[size_t(i)]->number == profile.force) at = i;
            }
            // Adding count keeps the sum from going negative before the remainder is taken. With
            // three forces, a step of -1 from 0 gives (0 - 1 + 3) % 3 = 2, and a step of 1 from 2
            // gives 0. The weapons stay as they are.
            s.set_loadout(st.forces[size_t((at + step + count) % count)]->number, profile.loadout);
        }
        // Left, top, right and bottom of each slot. The first three take the full width one under
        // another, and the last three share the bottom row.
        static constexpr float kSlots[6][4] = {{29, 214, 346, 372}, {29, 372, 346, 532}, {29, 531, 346, 633},
                                               {29, 632, 134, 738}, {134, 632, 241, 738}, {241, 632, 346, 738}};
        for (int j = 0; j < 6; ++j) {
            const float x0 = kSlots[j][0], y0 = kSlots[j][1], x1 = kSlots[j][2], y1 = kSlots[j][3];
            const WeaponDef* w = weapon_by_number(profile.loadout[size_t(j)]);
            // The empty marker is an ordinary number to the lookup, so whatever was found for it
            // is thrown away here.
            if (profile.loadout[size_t(j)] == Loadout::kEmpty) w = nullptr;
            if (j <= 3) ui::label(x0 + 8, y0 + 4, x1 - 8, y0 + 22, weapon_slot_name(uint8_t(j)), col::kit_green, 0, true, 11);
            if (w) {
                if (j <= 2) ui::label(x0 + 8, y0 + 4, x1 - 8, y0 + 22, w->title, col::white, 2, true, 11);
                // The first two slots leave 22 pixels free at the bottom for the wear figure and
                // the mend button; the others leave 6.
                ui::image(shop_weapon_picture(app, *w), x0 + 16, y0 + 24, x1 - 16, j <= 1 ? y1 - 22 : y1 - 6, 0xffffffff, true);
            }
            if (w && j <= 1) {
                // The session knows weapons by this number, so the wear, the mend price and the
                // deal dialog all have to use it.
                const uint16_t n = w->wire_number();
                const uint8_t wear = s.weapon_wear(n);
                const uint32_t tint = wear == 0 ? col::red : wear < 21 ? col::orange : 0xffffffff;
                ui::node_valuebar(page, kInventoryWearFirst + j, float(wear) / 100, tint);
                if (w->is_tradable()) {
                    ui::label(x0 + 56, y1 - 22, x0 + 98, y1 - 6, wear == 0 ? std::string("BROKEN") : eng::format("%u%%", unsigned(wear)),
                              wear == 0 ? col::red : wear < 21 ? col::orange : col::light_grey, 2, true, 10);
                    // Offered for anything under 100, a broken weapon included.
                    if (wear <= 99) {
                        const std::string hint = "Mend it for SP " + eng::with_thousands(s.mend_price(n));
                        if (ui::card_button(kInventoryMendFirst + j, "repair_1", x0 + 8, y1 - 27, true, hint.c_str())) {
                            // Nothing is paid here. Setting deal_ware opens the deal dialog, and a
                            // deal_sell of 0 makes it a repair, which the player still has to
                            // confirm.
                            ui.deal_ware = n;
                            ui.deal_kind = ShopWeapon;
                            ui.deal_sell = 0;
                        }
                    }
                }
            }
            if (!w && j >= 3) ui::label(x0, y0 + 20, x1, y1, "Empty", col::grey, 1, true, 11);
        }
        if (const int tab = ui::node_tabs(page, kInventorySlotTabs, ui.slot_tab); tab >= 0 && tab != ui.slot_tab) {
            ui.slot_tab = tab;
            ui.picked = -1;
            app.sounds.play_menu(2);
        }
        ShopState::OwnedList& kept = st.owned_list;
        // Read once, so that the value compared is also the value stored. If it were loaded again
        // after the rebuild, a change in between could mark an old list as current.
        const uint32_t generation = app.content_generation.load();
        // The list holds pointers to weapon definitions, so a new content generation forces a
        // rebuild just as a change of inventory, number owned or slot tab does. A new filter for
        // the list needs its own key here.
        if (kept.inventory_at != s.inventory_at || kept.owned != s.owned_weapons.size() || kept.tab != ui.slot_tab ||
            kept.generation != generation) {
            kept.weapons = owned_weapon_list(s, ui.slot_tab);
            // Every key compared above is stored with the list. One left out would make the test
            // fail again and rebuild the list in each frame.
            kept.inventory_at = s.inventory_at;
            kept.owned = s.owned_weapons.size();
            kept.tab = ui.slot_tab;
            kept.generation = generation;
        }
        const auto& list = kept.weapons;
        int at = -1;
        for (size_t i = 0; i < list.size(); ++i) {
            // The pick is remembered by weapon number rather than by position, so it survives a
            // rebuild that moves the cards.
            if (list[i]->wire_number() == ui.picked) at = int(i);
        }
        const int clicked = ui::node_cards(page, kInventoryCards, int(list.size()), at,
                                           [&](const ui::Card& c) { draw_weapon_card(app, c, *list[size_t(c.index)], false); });
        if (clicked >= 0) ui.picked = list[size_t(clicked)]->wire_number();
        if (list.empty()) empty_at(190, 220, "You own nothing in this category yet.");
    });
}

void item_inventory(App& app) {
    inventory_page(app, "PageItem", "##page_item", kItemTexts, [&](const ui::Page& page) {
        Session& s = app.session;
        UiState& ui = *app.ui_state;
        ShopState& st = shop_state(app);
        st.parts.clear();
        for (const OwnedItem& held : s.owned_parts) {
            const PartDef* p = part_by_number(held.number);
            // Numbers that match no known part are skipped, and so are crosshairs, although they
            // count as items too.
            if (p && p->kind == PartItem && p->effect != UseCrosshair) st.parts.push_back(p);
        }
        const auto& list = st.parts;
        int at = -1;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i]->number == ui.picked_part) at = int(i);
        }
        const int clicked = ui::node_cards(page, kInventoryCards, int(list.size()), at,
                                           [&](const ui::Card& c) { draw_part_card(app, c, *list[size_t(c.index)], false); });
        if (clicked >= 0) ui.picked_part = list[size_t(clicked)]->number;
        if (list.empty()) empty_at(190, 220, "You own no items yet: the Item Shop sells them.");
        // at was found before the click was handled, so the detail of a newly clicked card appears
        // in the next frame. With nothing picked it is given null.
        draw_item_detail(app, page, 111, 11, at >= 0 ? list[size_t(at)] : nullptr);
    });
}

void spray_inventory(App& app) {
    inventory_page(app, "PageItem", "##page_sprays", kItemTexts, [&](const ui::Page& page) {
        Session& s = app.session;
        UiState& ui = *app.ui_state;
        ShopState& st = shop_state(app);
        // Read once, so that every spray is measured against the same moment.
        const int64_t wall = shop_wall(app);
        st.sprays.clear();
        for (const OwnedItem& held : s.owned_sprays) {
            const SprayInfo* spray = spray_by_number(held.number);
            // A spray whose time has run out may still be in the owned list, so it is dropped
            // here. Any time left other than 0 keeps it.
            if (spray && s.item_time_left(held.number, wall) != 0) st.sprays.push_back(spray);
        }
        const auto& list = st.sprays;
        int at = -1, carried = -1;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i]->number == ui.picked_part) at = int(i);
            if (list[i]->number == s.spray) carried = int(i);
        }
        // With no pick, the carried spray is marked instead. It is not written to picked_part, so
        // the mark goes on following s.spray until a card is clicked.
        if (at < 0) at = carried;
        const int clicked = ui::node_cards(page, kInventoryCards, int(list.size()), at,
                                           [&](const ui::Card& c) { draw_spray_card(app, c, *list[size_t(c.index)], false); });
        if (clicked >= 0) ui.picked_part = list[size_t(clicked)]->number;
        if (list.empty()) {
            ui::wrapped_text(359, 190, 996, 240, "You have no sprays: the Item Shop sells them, and the capsules hold some.",
                             col::grey, 12);
        }
        draw_spray_detail(app, page, 111, 11, at >= 0 ? list[size_t(at)] : nullptr);
    });
}

void gift_inventory(App& app) {
    inventory_page(app, "PageItem", "##page_gift", kItemTexts, [&](const ui::Page& page) {
        Session& s = app.session;
        UiState& ui = *app.ui_state;
        ShopState& st = shop_state(app);
        s.refresh_ks_shop();
        // The boxes come with the rewards state: asked for when none is held, twice a minute at most.
        if (!s.rewards && app.now - st.rewards_asked_at >= 30) {
            // The time is noted on asking, not on an answer, so a request that brings nothing is
            // repeated after 30 seconds rather than in the next frame.
            st.rewards_asked_at = app.now;
            s.request_rewards();
        }
        st.gift_rows = gift_rows(s);
        const auto& rows = st.gift_rows;
        int at = find_gift_row(rows, ui.picked_gift);
        // A picked row disappears once it is no longer among the gifts. The first row then takes
        // over and its key is stored, so the detail beside the cards is not left blank while there
        // are rows.
        if (at < 0 && !rows.empty()) {
            at = 0;
            ui.picked_gift = rows.front().key;
        }
        const int clicked = ui::node_cards(page, kInventoryCards, int(rows.size()), at,
                                           [&](const ui::Card& c) { draw_gift_tab_card(app, c, rows[size_t(c.index)]); });
        if (clicked >= 0) {
            ui.picked_gift = rows[size_t(clicked)].key;
            // Here the index is moved as well, so the detail below already belongs to the clicked
            // card in this frame.
            at = clicked;
        }
        if (rows.empty()) {
            ui::wrapped_text(420, 190, 940, 260,
                             "Nothing here yet. A friend's gift and a Duffle Bag from the Item Shop wait here to be opened; "
                             "a promotion brings a Duffle Bag; events and the day's quests bring gift boxes.",
                             col::grey, 12);
            // This leaves only the content callback; inventory_page still draws the status line
            // and ends the page.
            return;
        }
        if (at < 0 || at >= int(rows.size())) return;
        const GiftRow& row = rows[size_t(at)];
        std::string text;
        if (row.kind == GiftRow::gift) {
            const proto::Inventory::Gift& g = *row.gift_ptr;
            // The kind comes with the gift, so it is capped at ShopSpray before it chooses a
            // picture and a text.
            const uint8_t kind = std::min<uint8_t>(g.kind, ShopSpray);
            ui::node_image(page, kInventoryPicture, ware_picture(app, kind, g.item), true);
            text = ware_name(kind, g.item) + "\n\nA gift from " + g.sender + ": " + duration_text(kind, g.item, g.days) + ".";
            if (const PartDef* p = kind == ShopPart ? part_by_number(g.item) : nullptr) text += "\n\n" + p->info;
            text += "\n\nOpen it and it is yours, as if you had bought it. What you already own for good comes as SP instead.";
        } else if (row.kind == GiftRow::bag) {
            const ShopConfig::Capsule* bag = s.find_bag(row.bag_ptr->number);
            // The shop's settings may no longer hold this bag. Its picture, name and prizes all
            // come from there, so the detail stays blank.
            if (!bag) return;
            ui::node_image(page, kInventoryPicture, app.ui_art.image(Kind::lobby, bag->picture), true);
            text = bag->name + "\n\nOne of the shop's Duffle Bags. Opened, it holds one of these:" + contents_with_odds(bag->prizes);
        } else {
            const BoxInfo& box = box_info(row.box_index);
            ui::node_image(page, kInventoryPicture, app.ui_art.image(Kind::lobby, box.icon), true);
            text = std::string(box.name) + "\n\n" + box.description + "\n\nWhat one holds, and how often:";
            // The box's name and description do not depend on the rewards state, so they are shown
            // even before it arrives; only the list of prizes waits for it.
            if (s.rewards) {
                for (const RewardsConfig::Box& table : s.rewards->tables) {
                    if (table.box != row.box_index) continue;
                    uint32_t total = 0;
                    // The weights are added up in a pass of their own, because each share needs
                    // the full total. Weights of 50, 30 and 20 must have reached 100 before the
                    // first line is written.
                    for (const RewardsConfig::Prize& p : table.prizes) total += p.weight;
                    for (const RewardsConfig::Prize& p : table.prizes) {
                        text += eng::format("\n  %.1f%%  ", odds_percent(p.weight, total)) + describe_prize(p);
                    }
                    break;
                }
            }
        }
        ui::node_text(page, kInventoryAbout, text, col::light_grey);
    });
}

}  // namespace lkv
