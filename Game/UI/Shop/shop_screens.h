#pragma once
// The shop layer's pages, cards, dialogs and windows (local to the layer).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Game/Client/App/app.h"
#include "Game/Rules/horror.h"
#include "Game/Rules/sprays.h"
#include "Game/UI/Kit/page.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Shop/shop_logic.h"

namespace lkv {

// What the shop keeps while the App lives: the lists of the frame, kept to spare their memory.
struct ShopState : ScreenLayerState {
    std::vector<const WeaponDef*> weapons;
    std::vector<const PartDef*> parts;
    std::vector<const SprayInfo*> sprays;
    std::vector<const ForceDef*> forces;
    std::vector<GiftRow> gift_rows;
    std::vector<const ShopConfig::Capsule*> bags;
    std::vector<const ShopConfig::Capsule*> capsules;
    std::vector<const ShopConfig::Prize*> prizes;
    std::vector<std::string> friend_labels;
    std::vector<std::string> friend_names;
    // When the Gift tab last asked for the rewards state it lists boxes from.
    double rewards_asked_at = -1e9;
    // The picture name each weapon's card found in the lobby library ("" none), for the content
    // generation it was found in: a card does not search the library every frame.
    std::map<int16_t, std::string> weapon_pictures;
    uint32_t pictures_generation = 0;
    // The weapon page's list, kept until the inventory, the tab or the content changes.
    struct OwnedList {
        double inventory_at = -1;
        size_t owned = 0;
        int tab = -1;
        uint32_t generation = 0;
        std::vector<const WeaponDef*> weapons;
    } owned_list;
};
ShopState& shop_state(App& app);

// The wall clock the session's terms are counted on.
int64_t shop_wall(App& app);

// ---- Screen and pages ----
void shop_screen(App& app);
void character_inventory(App& app);
void weapon_inventory(App& app);
void item_inventory(App& app);
void gift_inventory(App& app);
void spray_inventory(App& app);
void capsule_shop(App& app);
void buy_dialog(App& app);
void use_dialog(App& app);
void deal_dialog(App& app);
// Back to where the shop was entered from.
void shop_back(App& app);
// Opens the buy dialog for a ware.
void open_buy(App& app, uint8_t kind, uint16_t ware);

// ---- Cards and panels ----
void draw_weapon_card(App& app, const ui::Card& card, const WeaponDef& weapon, bool shop);
void draw_force_card(App& app, const ui::Card& card, const ForceDef& force, bool shop);
void draw_part_card(App& app, const ui::Card& card, const PartDef& part, bool shop);
void draw_spray_card(App& app, const ui::Card& card, const SprayInfo& spray, bool shop);
void draw_bag_card(App& app, const ui::Card& card, const ShopConfig::Capsule& bag);
void draw_horror_card(App& app, const ui::Card& card);
void draw_crate_card(App& app, const ui::Card& card, size_t parts_on_sale);
void draw_gift_tab_card(App& app, const ui::Card& card, const GiftRow& row);
void draw_spray_detail(App& app, const ui::PageNode& page, int image_node, int text_node, const SprayInfo* spray);
void draw_item_detail(App& app, const ui::PageNode& page, int image_node, int text_node, const PartDef* part);
ui::Image ware_picture(App& app, uint8_t kind, uint16_t number);
// The weapon's shop picture, its name looked up once per content generation.
ui::Image shop_weapon_picture(App& app, const WeaponDef& weapon);
ui::Image spray_picture(App& app, const SprayInfo& spray);
int force_tab_bar(App& app, const ui::PageNode& page, int node_id, int* scroll, int selected_force, bool dim_unowned);
void draw_force_stats(const ForceDef& force, const WornBonus& bonus);
void draw_soldier_preview(App& app, uint8_t force, float top, uint16_t part);
void draw_wallet_line(App& app, const ui::PageNode& page, int32_t sp_node, int32_t coins_node);
void inventory_kit_bar(App& app, const ui::Page& page);
void draw_prize_picture(App& app, const ShopConfig::Prize& prize, float left, float top, float right, float bottom);
// The shared title, status and badge rows of a card.
void card_rows(const ui::Card& c, const std::string& title, const std::string& status, uint32_t status_colour);

// ---- Rewards ----
void rewards_modal(App& app);
bool box_modal(App& app);

}  // namespace lkv
