// The capsule machine: the capsules that can be turned, the chosen one's prizes with their odds,
// the coin shop, the shaking machine and the window that shows the prize.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "Engine/Core/strings.h"
#include "Game/Rules/names.h"
#include "Game/Rules/sprays.h"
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

namespace {

// Colours are packed as alpha, blue, green, red from the high byte down, the order ImGui uses by
// default. kMachineRed, 0xff4054ec, is therefore opaque with red ec, green 54 and blue 40.
constexpr uint32_t kMachineGold = 0xff60cef0, kMachineWhite = 0xffe8ecec, kMachineGrey = 0xff848c8c, kMachineLight = 0xffc2c8c8, kMachineRed = 0xff4054ec,
                   kMachineChosen = 0xff10efad;

const char* plural(uint32_t n) { return n == 1 ? "" : "s"; }

// The text goes in as an argument to "%s", so a percent sign inside a notice is shown and not read
// as a format.
void tell(const std::vector<TurnNotice>& notices) {
    for (const TurnNotice& n : notices) ui::notify(n.kind, "%s", n.text.c_str());
}

// The price in ks_shop wins once it has been loaded; until then the shop config's price stands in,
// so the page has a figure to show from its first frame.
uint32_t coin_price(const Session& s) { return s.ks_shop ? s.ks_shop->coin_price : s.shop_config().coin_price; }

// Called once a frame after the page itself. It draws nothing until the turn has started, been
// revealed and holds a result; a negative time means that the step has not happened yet.
void result_window(App& app, const ShopConfig::Capsule* chosen) {
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    CapsuleTurn& turn = ui.capsule_turn;
    if (turn.started < 0 || turn.revealed < 0 || !turn.result) return;
    // The player may have chosen another capsule since the turn began, so the turned one is looked
    // up by its id. It can be null when the session no longer knows that id.
    const ShopConfig::Capsule* capsule = chosen && chosen->id == turn.capsule ? chosen : s.find_capsule(turn.capsule);
    if (ui.staff_open) {
        // The staff panel takes the screen: the prize is told, not lost.
        ui::notify(ui::Toast::success, "%s", capsule_row_text(*turn.result).c_str());
        // Clearing the turn makes the check at the top return from the next frame on, so the
        // notice is given once and not on each frame.
        turn = CapsuleTurn{};
        return;
    }
    bool open = true;
    if (!ui::begin_window("Capsule", 302, 200, 722, 560, "THE CAPSULE HELD", &open)) return;
    const CapsuleResult result = *turn.result;
    // The prize fades in and grows over 0.45 seconds. After 0.225 seconds a is 0.5 and sc is 0.8,
    // so the picture is 240 by 144 of its final 300 by 180, and a weapon's background has alpha
    // 100 of 200.
    const float a = float(std::min((app.now - turn.revealed) / 0.45, 1.0));
    const float sc = 0.6f + 0.4f * a;
    if (result.prize.kind == ShopConfig::PrizeWeapon) {
        ui::sprite("DlgEnchant2nd_Img_ResultBGSuccess", 0, 1, 318, 240, 706, 440, (uint32_t(int(200 * a)) << 24) | 0xffffff);
    } else {
        ui::sprite("capsule_subrareitem_btn", 1, 3, 318, 240, 706, 440, (uint32_t(int(220 * a)) << 24) | 0xffffff);
    }
    draw_prize_picture(app, result.prize, 512 - 150 * sc, 340 - 90 * sc, 512 + 150 * sc, 340 + 90 * sc);
    // The prize by name under the title "THE CAPSULE HELD"; the service's own words go beside the coins.
    const std::string won = won_prize_text(result.prize);
    const std::string coins = eng::format("Coins left: %u", unsigned(s.coins));
    // When no name can be made for the prize, the service's text moves up into the headline and
    // the lower line keeps just the coins, so the same words don't appear twice.
    ui::label(318, 448, 706, 474, won.empty() ? result.text : won, prize_colour(result.prize), 1, true, 16);
    ui::label(318, 476, 706, 496, won.empty() ? coins : result.text + "   " + coins, kMachineGrey, 1, false, 11);
    // This also covers a null capsule: the branch below reads capsule->id and relies on a disabled
    // button not reporting a click.
    const bool again = capsule && capsule->listed && s.coins >= capsule->coins;
    bool done = false;
    if (ui::text_button(kCapsuleAgain, 318, 508, 488, 544, "Turn it again", again, again ? nullptr : "Not enough coins")) {
        // The old turn is cleared before the new one is asked for; the other way round would wipe
        // what turn_capsule has just recorded. It takes no capsule as an argument, so ui.capsule
        // is set first as well.
        turn = CapsuleTurn{};
        ui.capsule = capsule->id;
        app.turn_capsule();
        done = true;
    }
    if (!done) ui::tour_name("Capsule close");
    if (!done && ui::sprite_button(kCapsuleClose, "close_1", 632, 504, 705, 545, true, nullptr)) {
        turn = CapsuleTurn{};
        done = true;
    }
    if (done) ui::close_window();
    // Closing the window by its own frame drops the turn too. The check on done matters after
    // "Turn it again", where a second clearing would erase the turn just started.
    if (!open && !done) turn = CapsuleTurn{};
    ui::end_window();
}

}  // namespace

// Looks the picture up by the prize's kind and number. An unknown number, a kind without a picture
// or an image with no texture all end at the general sprite at the bottom.
void draw_prize_picture(App& app, const ShopConfig::Prize& prize, float left, float top, float right, float bottom) {
    ui::Image picture;
    if (prize.kind == ShopConfig::PrizeWeapon) {
        if (const WeaponDef* w = weapon_by_number(prize.item)) picture = shop_weapon_picture(app, *w);
    } else if (prize.kind == ShopConfig::PrizeBoost) {
        if (const PartDef* p = part_by_number(prize.item); p && !p->picture.empty()) picture = app.ui_art.image(Kind::lobby, p->picture);
    } else if (prize.kind == ShopConfig::PrizeSpray) {
        if (const SprayInfo* spray = spray_by_number(prize.item)) {
            picture = spray_picture(app, *spray);
        } else {
            picture = app.ui_art.image(Kind::lobby, "spraycan_001_lb.bmp");
        }
    }
    if (picture.texture != 0) {
        ui::image(picture, left, top, right, bottom, 0xffffffff, true);
        return;
    }
    // The general sprite is sized by the shorter side, so it isn't stretched in a wide box. A box
    // of 300 by 180 gives m = 180 and a sprite 180 wide and 162 tall, centred.
    const float m = std::min(right - left, bottom - top);
    const float cx = (left + right) / 2, cy = (top + bottom) / 2;
    ui::sprite(prize.kind == ShopConfig::PrizeCoins ? "capsule_coin_image" : "capsule_sp_image", 0, 1, cx - m / 2,
               cy - 0.45f * m, cx + m / 2, cy + 0.45f * m);
}

void capsule_shop(App& app) {
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    ShopState& st = shop_state(app);
    CapsuleTurn& turn = ui.capsule_turn;

    s.refresh_ks_shop();
    tell(take_capsule_rows(turn, s.capsule_results));
    // A true return must mean that a result is held, because it is read here without a check, and
    // must come once per turn, or the sounds would start again on each frame.
    if (reveal_turn(turn, app.now)) {
        app.sounds.play_menu(6);
        const uint8_t kind = turn.result->prize.kind;
        // The comparison depends on the order of the prize kinds: those up to PrizeSpray get sound
        // 7, later ones 8. A new kind takes its sound from its place in the enum.
        app.sounds.play_menu(kind <= ShopConfig::PrizeSpray ? 7 : 8);
    }

    ui::Page& page = cached_sheet(app, "PageLottoShop");
    ui::begin_page("##page_lotto");
    const int action = draw_menu_bar(app, 2);
    const int hidden[] = {6003, 6015, 6016, 6017, 6020, 6021};
    page.draw(hidden);

    // The list is rebuilt each frame and holds pointers into the session's capsules, so none of
    // them should be kept for a later frame. Capsules without prizes are left out, so the chosen
    // one has prizes to list.
    st.capsules.clear();
    for (const ShopConfig::Capsule* c : s.capsule_list()) {
        if (c->listed && !c->prizes.empty()) st.capsules.push_back(c);
    }
    const auto& shown = st.capsules;
    const ShopConfig::Capsule* chosen = nullptr;
    for (const ShopConfig::Capsule* c : shown) {
        if (c->id == ui.capsule) chosen = c;
    }
    // If the remembered capsule has left the list, the first one takes its place and its id is
    // stored. After this, chosen is null just when there is nothing to show.
    if (!chosen && !shown.empty()) {
        chosen = shown.front();
        ui.capsule = chosen->id;
    }

    const uint32_t price_each = coin_price(s);
    ui::label(44, 88, 300, 120, "CAPSULE MACHINE", kMachineGold, 0, true, 15);
    ui::label(300, 88, 556, 120, "A coin is SP " + eng::with_thousands(price_each), kMachineLight, 2, true, 11);
    ui::tab_text(kCapsuleWeaponTab, 57, 143, 174, 171, "Weapon", true);
    ui::label(186, 143, 556, 171, "A capsule holds its gun for a while or for good, and the odds are on the right.", kMachineGrey, 0,
              false, 10.5f);

    const int pages = capsule_pages(shown.size());
    // The list can shrink while a later page is open, so the page is brought back into range
    // before it is used as an offset.
    ui.capsule_page = clamp_capsule_page(ui.capsule_page, shown.size());
    for (int i = 0; i < 6; ++i) {
        const size_t at = size_t(ui.capsule_page) * 6 + size_t(i);
        if (at >= shown.size()) break;
        const ShopConfig::Capsule& c = *shown[at];
        // Six cells in two columns and three rows. Cell 3 is column 1, row 1, so it starts at 302,
        // 292; on the second page it shows entry 9.
        const float left = 44 + 258 * float(i % 2), top = 178 + 114 * float(i / 2), right = left + 252, bottom = top + 110;
        const bool is_chosen = chosen == &c;
        bool hovered = false;
        // The cells share the id kCapsulePick, so the capsule's own id on the stack is what tells
        // their clicks apart.
        ImGui::PushID(int(c.id));
        const bool clicked = ui::region(kCapsulePick, left, top, right, bottom, &hovered);
        ImGui::PopID();
        ui::sprite("capsule_subrareitem_btn", is_chosen ? 2 : hovered ? 1 : 0, 3, left, top, right, bottom,
                   is_chosen ? 0xffffffff : 0xaaffffff);
        const float cx = (left + right) / 2;
        if (!c.picture.empty()) ui::image(app.ui_art.image(Kind::lobby, c.picture), cx - 80, top + 4, cx + 80, bottom - 26, 0xffffffff, true);
        ui::label(left + 6, bottom - 24, right - 70, bottom - 4, c.name, is_chosen ? kMachineChosen : kMachineWhite, 0, true, 12);
        ui::label(right - 76, bottom - 24, right - 6, bottom - 4, eng::format("%u coin%s", unsigned(c.coins), plural(c.coins)),
                  kMachineGold, 2, true, 11);
        if (is_chosen) ui::frame_line(ImGui::GetWindowDrawList(), left, top, right, bottom, 0xff3cecd6, 2);
        // The grid keeps its old marking until the next frame, but the machine and the prize list
        // below already use the new choice.
        if (clicked && !is_chosen) {
            ui.capsule = c.id;
            chosen = &c;
            app.sounds.play_menu(9);
        }
    }
    if (shown.empty()) ui::label(44, 260, 556, 290, "The machine is empty for now.", kMachineGrey, 1, true, 12);
    if (shown.size() >= 7) {
        const int step = ui::stepper(kCapsulePage, 200, 522, 400, 542, eng::format("Page %d of %d", ui.capsule_page + 1, pages));
        if (step != 0) ui.capsule_page = std::clamp(ui.capsule_page + step, 0, pages - 1);
    }

    const bool shaking = turn.shaking();
    const float t = float(app.now);
    ui::shade(44, 556, 172, 676);
    const float rate = shaking ? 10 : 2.5f;
    ui::sprite(int(rate * t) % 2 != 0 ? "capsule_bar_ani_image_column" : "capsule_bar_ani_image_column2", 0, 1, 44, 547, 556, 555);
    // Shaking runs through frames 1 to 4 at 14 a second: at t = 1 it is 14 % 4 + 1 = 3. At rest
    // frame 1 stays, and u, which sways up to 2.5 either way, is 0.
    const int frame = shaking ? (int(14 * t) % 4) + 1 : 1;
    const float u = shaking ? 2.5f * std::sin(60 * t) : 0;
    ui::sprite(eng::format("capsule_ani_shake_image_%d", frame), 0, 1, 66 + u, 562, 150 + u, 668);

    if (chosen) {
        ui::label(184, 556, 556, 576, chosen->name, kMachineChosen, 0, true, 13);
        const bool short_coins = s.coins < chosen->coins;
        ui::label(184, 578, 556, 596,
                  eng::format("%u coin%s a turn.  You have %u.", unsigned(chosen->coins), plural(chosen->coins), unsigned(s.coins)),
                  short_coins ? kMachineRed : kMachineLight, 0, false, 11);
        if (shaking) {
            ui::text_button(kCapsuleTurn, 184, 606, 380, 646, "Shaking...", false, nullptr);
            ui::fill(390, 622, 556, 630, 0xff121414);
            // The bar is 166 wide and fills over kShakeSeconds, so halfway it ends at 473. The min
            // holds it full if the shaking lasts longer.
            ui::fill(390, 622, 390 + 166 * float(std::min((app.now - turn.started) / kShakeSeconds, 1.0)), 630, 0xffdce260);
        } else {
            ui::tour_name("Turn it");
            if (ui::text_button(kCapsuleTurn, 184, 606, 380, 646, "Turn it", !short_coins,
                                short_coins ? "Buy coins along the bottom first" : "Take a capsule out of the machine")) {
                app.turn_capsule();
            }
        }
    }

    ui::label(580, 88, 990, 120, chosen ? "WHAT IT HOLDS" : "", kMachineGold, 0, true, 13);
    if (chosen) {
        const uint32_t total = total_weight(chosen->prizes);
        st.prizes = sorted_prizes(*chosen);
        const auto& prizes = st.prizes;
        // Row numbers count through the sorted list, not the capsule's own order. Kinds past
        // PrizeCoins get the plain light colour instead of asking prize_colour.
        auto prize_row = [&](int row, float left, float top, float right, float bottom, bool, bool) {
            const ShopConfig::Prize& p = *prizes[size_t(row)];
            draw_prize_picture(app, p, left + 4, top + 2, left + 124, bottom - 2);
            const bool known = p.kind <= ShopConfig::PrizeCoins;
            ui::label(left + 132, top + 6, right - 90, top + 26, describe_capsule_prize(p), known ? prize_colour(p) : kMachineLight, 0, true, 12);
            ui::label(left + 132, top + 26, right - 90, bottom - 2, ware_kind_name(p.kind), kMachineGrey, 0, false, 10);
            ui::label(right - 88, top, right - 8, bottom, eng::format("%.1f%%", odds_percent(p.weight, total)), kMachineWhite, 2, true, 13);
        };
        ui::row_list(kCapsulePrizes, 571, 124, 994, 532, int(prizes.size()), 50, -1, prize_row);
    }

    draw_chat_box(app, page, 6032, 6033, 6025, false);

    ui::label(214, 694, 290, 737, eng::format("%u", unsigned(s.coins)), kMachineGold, 0, true, 16);
    ui::sprite("capsule_coin_image", 0, 1, 180, 696, 210, 726);
    const int32_t pack = kCoinPacks[coin_pack_index(ui.coin_pack)];
    // The step is stored for the next frame; pack was read before it, so the cost and the purchase
    // below still match the number on show.
    if (const int step = ui::stepper(kCapsuleCoins, 286, 700, 394, 722, eng::format("%d coin%s", pack, plural(uint32_t(pack)))); step != 0) {
        ui.coin_pack = step_coin_pack(pack, step);
    }
    // Multiplied in 64 bits because the product may not fit in 32: 50,000,000 times 100 would wrap
    // to 705,032,704 and look affordable.
    const uint64_t cost = uint64_t(price_each) * uint64_t(pack);
    const uint32_t sp = s.profile ? s.profile->sp : 0;
    const bool can_buy = cost <= sp;
    const std::string hint = can_buy ? eng::format("%d coin%s for SP %s", pack, plural(uint32_t(pack)), eng::with_thousands(cost).c_str())
                                     : std::string("Not enough SP");
    if (ui::sprite_button(kCapsuleBuyCoins, "capsule_coin_charge_btn", 400, 697, 517, 725, can_buy, hint.c_str())) {
        s.buy_coins(uint32_t(pack));
        app.sounds.play_menu(1);
    }
    ui::label(600, 705, 745, 735, "SP : " + eng::with_thousands(sp), kMachineWhite, 0, true, 12);
    ui::label(750, 705, 930, 735, "Coins cost " + eng::with_thousands(cost) + " SP", sp < cost ? kMachineRed : kMachineGrey, 0, false, 11);

    // Back is disabled during the shaking, so a running turn isn't dropped. Leaving clears the
    // turn, which also keeps its prize window from opening afterwards.
    if (ui::node_button(page, kCapsuleBack, !shaking, nullptr, "Back to the Item Shop")) {
        ui.shop_page = 3;
        turn = CapsuleTurn{};
    }
    draw_status_line(app, "Capsule Machine");
    ui::end_page();
    result_window(app, chosen);
    // The menu bar's action was taken near the top but is carried out last, after the page and the
    // prize window have been closed off.
    page_action(app, action);
}

}  // namespace lkv
