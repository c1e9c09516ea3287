// The buy, use and deal dialogs over the shop's pages: each open while its ware field is 0 or
// more, each making the one session call its confirm carries.
#include <imgui.h>

#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/ranks.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Shop/shop_ids.h"
#include "Game/UI/Shop/shop_screens.h"

namespace lkv {

namespace col = shop_colour;

namespace {

// Only the top edge varies. The shaded square is 130 by 130 and the picture sits 2 pixels inside
// it on each side, with the name starting to its right at x 462. Both callers pass their window's
// top plus 44, as the deal dialog does with 230 and 274.
void ware_box(App& app, uint8_t kind, uint16_t ware, float top, const std::string& name) {
    ui::shade(318, top, 448, top + 130);
    ui::image(ware_picture(app, kind, ware), 320, top + 2, 446, top + 128, 0xffffffff, true);
    ui::label(462, top, 706, top + 20, name, col::yellow, 0, true, 12);
}

}  // namespace

// Runs once for each frame the dialog is up and keeps nothing between frames except the buy_
// fields in UiState. The rules are worked out first to settle the layout and again after the offer
// and friend picks, so the price, the hint and the confirm button answer to what was just clicked.
// Call it only while buy_ware is 0 or more: min caps the upper end alone, and -1 would be cast to
// ware 65535.
void buy_dialog(App& app) {
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    ShopState& st = shop_state(app);
    const uint8_t kind = uint8_t(std::clamp(ui.buy_kind, 0, 3));
    const uint16_t ware = uint16_t(std::min(ui.buy_ware, 0xFFFF));
    BuyRules r = buy_rules(s, kind, ware, ui.buy_option, ui.buy_gift, ui.buy_friend, shop_wall(app));
    // A ware that is not on sale closes the dialog before any window is begun, so there is no
    // end_window to match on this path.
    if (!r.sale.sold()) {
        ui.buy_ware = -1;
        return;
    }
    // A gift choice that the rules no longer allow is dropped before the layout reads it. The
    // option is written back as well, so the marked radio button is the one the rules settled on.
    if (!r.gift_enabled) ui.buy_gift = false;
    ui.buy_option = r.option;
    // Copied once for the whole frame. The checkbox further down may flip ui.buy_gift, but the
    // title, the height and the call made on confirm keep to this copy, and the new layout starts
    // with the next frame.
    const bool gift = ui.buy_gift;
    // Controls near the top hang from T and the buttons from B. As a gift the window runs from 150
    // to 660, which leaves the friends list the space from T + 210 = 360 to B - 132 = 528.
    const float T = gift ? 150 : 196, B = gift ? 660 : 554;
    bool open = true;
    const char* title = gift ? "SEND GIFT" : kind == ShopWeapon ? "RENT OR BUY" : "BUY";
    // end_window is owed only after begin_window has returned true, hence the plain return here.
    // The window is also handed a pointer to open, which the last line of the function checks.
    if (!ui::begin_window("Buy", 302, T, 722, B, title, &open)) {
        ui.buy_ware = -1;
        return;
    }
    ware_box(app, kind, ware, T + 44, ware_name(kind, ware));
    ui::bullet(462, T + 76, 706, r.one_use ? "HOW MANY" : "HOW LONG");
    // Rows are 24 pixels apart, so offer 2 sits at T + 140. Control ids count up from
    // kBuyOfferFirst by the same index that is stored as the option and later sent to the session.
    for (size_t i = 0; i < r.sale.offers.size(); ++i) {
        const SaleEntry::Offer& o = r.sale.offers[i];
        const std::string caption = duration_text(kind, ware, o.days) + "   SP " + eng::with_thousands(o.price);
        ui::tour_name("Offer " + std::to_string(i));
        if (ui::radio(kBuyOfferFirst + int(i), 468, T + 92 + 24 * float(i), caption, int(i) == r.option)) ui.buy_option = int(i);
    }
    if (gift) {
        ui::bullet(318, T + 190, 706, "TO WHICH FRIEND");
        // The two lists are filled side by side and must keep the same order. A label may carry
        // the on duty suffix, so the index picked from the labels is turned back into a plain name
        // through friend_names.
        st.friend_labels.clear();
        st.friend_names.clear();
        // This is a position in the filtered list, not in s.friends. If the first friend has a
        // state other than 0 and the next two have state 0, the third friend is number 1. It stays
        // -1 when the remembered friend is not listed.
        int picked = -1;
        if (s.friends) {
            for (const FriendEntry& f : *s.friends) {
                if (f.state != 0) continue;
                if (f.name == ui.buy_friend) picked = int(st.friend_names.size());
                st.friend_names.push_back(f.name);
                st.friend_labels.push_back(f.name + (f.online ? "   (on duty)" : ""));
            }
        }
        if (st.friend_labels.empty()) {
            ui::label(318, T + 210, 706, B - 132, "Nobody is on your friends list yet.", col::grey, 1, true, 12);
        } else if (const int pick = ui::pick_list(kBuyFriend, 318, T + 210, 706, B - 132, st.friend_labels, picked); pick >= 0) {
            ui.buy_friend = st.friend_names[size_t(pick)];
        }
    } else {
        // Shown only outside gift mode, since it takes the space where the friends list would be.
        const std::string note = owned_note(kind, r.left);
        if (!note.empty()) ui::wrapped_text(318, T + 186, 706, T + 222, note, col::grey, 11);
    }
    // The rules again with this frame's picks.
    r = buy_rules(s, kind, ware, ui.buy_option, ui.buy_gift, ui.buy_friend, shop_wall(app));
    // Drawn after the second rules call, so a flip here reaches the rules in the next frame.
    ui::checkbox(kBuyGift, 318, B - 124, "Send it to a friend as a gift", &ui.buy_gift, r.gift_enabled, r.gift_hint.c_str());
    const uint8_t discount = s.shop_config().gift_discount;
    // A ware that can be gifted, but not at the moment, gets neither this label nor the grey one
    // below. The percentage in the text stops at 90, so a configured 95 is shown as 90.
    if (r.sale.giftable && discount != 0 && r.gift_enabled) {
        const std::string text = gift ? eng::format("Gift discount %u%%: SP %s", unsigned(std::min<uint8_t>(discount, 90)),
                                                    eng::with_thousands(r.price).c_str())
                                      : eng::format("%u%% off as a gift", unsigned(std::min<uint8_t>(discount, 90)));
        ui::label(532, B - 124, 706, B - 104, text, col::green, 2, true, 11);
    } else if (!r.sale.giftable) {
        ui::label(532, B - 124, 706, B - 104, "Cannot be gifted", col::grey, 2, true, 11);
    }
    const uint32_t balance = s.profile ? s.profile->sp : 0;
    // Both amounts are unsigned, so a price above the balance would wrap round to a huge number. A
    // refused purchase therefore counts as 0: with SP 500 and a refused offer of SP 800 the line
    // reads 500 before and after.
    const uint32_t cost = r.can_confirm ? r.price : 0;
    // Owning the ware for good is not a shortage of points, so in that case the balance line stays
    // grey although the purchase is refused.
    const bool grey_kept = !gift && r.left == kForGoodLeft;
    ui::label(318, B - 92, 706, B - 72,
              "You have SP " + eng::with_thousands(balance) + "; after it, SP " + eng::with_thousands(balance - cost),
              r.can_confirm || grey_kept ? col::light_grey : col::red, 0, true, 11);
    // The pointer may lead into r.refusal, so r must not be assigned again before the button has
    // been drawn.
    const char* hint = r.can_confirm ? (gift ? "Send the gift" : "Buy it") : r.refusal.c_str();
    ui::tour_name("Buy confirm");
    if (ui::sprite_button(kBuyConfirm, "confirm_1", 552, B - 56, 625, B - 15, r.can_confirm, hint)) {
        if (gift) {
            s.send_gift(ShopKind(kind), ware, uint8_t(r.option), ui.buy_friend);
        } else {
            s.buy(ShopKind(kind), ware, uint8_t(r.option));
        }
        app.sounds.play_menu(1);
        // Closing takes both steps: close_window for the window itself, and open for the field
        // that is reset at the end.
        open = false;
        ui::close_window();
    }
    if (ui::sprite_button(kBuyCancel, "cancel_1", 632, B - 56, 705, B - 15, true, nullptr)) {
        open = false;
        ui::close_window();
    }
    ui::end_window();
    // Every way of closing after the window has begun meets here. Were buy_ware left at 0 or more,
    // the dialog would be up again in the next frame.
    if (!open) ui.buy_ware = -1;
}

// The effect of the item picks the form: a colour grid, a rank stepper, a name box or a plain
// warning. Each form prepares value, use_text or can_confirm, and one shared confirm button sends
// them. The item must be a usable one, or the dialog closes at once.
void use_dialog(App& app) {
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    // Part numbers have 16 bits. A larger value is not cast, because 65536 would turn into part 0;
    // it becomes a null item and the check below closes the dialog.
    const PartDef* item = ui.use_item <= 0xFFFF ? part_by_number(uint16_t(ui.use_item)) : nullptr;
    // A part that is not a usable item has no dialog.
    if (!item || item->kind != PartItem || !usable_item(item->effect)) {
        ui.use_item = -1;
        return;
    }
    bool open = true;
    if (!ui::begin_window("Use an item", 292, 200, 732, 540, "USE", &open)) {
        ui.use_item = -1;
        return;
    }
    ui::label(308, 244, 716, 264, item->title, col::yellow, 0, true, 12);
    uint8_t value = 0;
    bool can_confirm = true;
    const uint8_t use = item->effect;
    if (use == UseNameColour || use == UseClanNameColour) {
        static constexpr uint32_t kSwatches[9] = {0xffdce3e2, 0xff4ad2ff, 0xff3af2b6, 0xffffe24a, 0xff2a8aff,
                                                  0xffc85aff, 0xff3a4aff, 0xffff8cb0, 0xffffffff};
        ui::bullet(308, 278, 716, "THE COLOUR");
        // use_value also serves the rank form, so it may arrive with a number outside the nine
        // colours. It has to be clamped before it marks a swatch or is sent.
        ui.use_value = std::clamp(ui.use_value, 0, 8);
        for (int i = 0; i < 9; ++i) {
            // Swatches are 36 wide and 44 apart, so the last one runs from 666 to 702, inside the
            // right edge at 716.
            const float x0 = 314 + 44 * float(i);
            bool hovered = false;
            ui::tour_name("Colour " + std::to_string(i));
            if (ui::region(kUseColourFirst + i, x0, 296, x0 + 36, 332, &hovered)) ui.use_value = i;
            // The outline goes down first and the swatch covers its middle, leaving a border. The
            // hover tint comes last because it is a thin white layer over the colour.
            if (i == ui.use_value) ui::frame_line(ImGui::GetWindowDrawList(), x0 - 2, 294, x0 + 38, 334, col::outline, 2);
            ui::fill(x0, 296, x0 + 36, 332, kSwatches[i]);
            if (hovered) ui::fill(x0, 296, x0 + 36, 332, 0x28ffffff);
        }
        ui::shade(308, 348, 716, 396);
        const std::string name = s.profile ? (use == UseNameColour ? s.profile->code_name : s.profile->clan) : std::string();
        ui::name_label(308, 348, 716, 396, name, ui.use_value, 1, 16);
        value = uint8_t(ui.use_value);
    } else if (use == UseFakeRank) {
        ui::bullet(308, 278, 716, "THE RANK MARK OTHERS SEE");
        // The mark is clamped before the step and again after it, so neither a leftover colour
        // number nor a step past either end reaches the icon or the session.
        const int32_t r = clamp_rank_mark(ui.use_value);
        if (const int step = ui::stepper(kUseRank, 352, 300, 672, 324, rank_name(r)); step != 0) {
            ui.use_value = clamp_rank_mark(r + step);
        } else {
            ui.use_value = r;
        }
        ui::image(app.ui_art.class_icon(ui.use_value), 488, 336, 536, 384, 0xffffffff, true);
        // 255 stands for no false rank. The button is live only while one is worn, and it sends
        // 255 in place of a rank.
        const bool fake_worn = s.profile && s.profile->fake_rank != 255;
        if (ui::text_button(kUseWearOwn, 308, 484, 448, 525, "Wear my own", fake_worn)) {
            s.use_item(item->number, 255, "");
            open = false;
            ui::close_window();
        }
        value = uint8_t(ui.use_value);
    } else if (use == UseNewCodeName) {
        ui::bullet(308, 278, 716, "YOUR NEW CODE NAME");
        ui::edit_box(kUseText, 352, 304, 672, 330, ui.use_text, 16, "A new code name", false, true, 0xaa000000, 0xffffffff);
        ui::label(308, 350, 716, 400, "Your rank, record and points stay as they are. The item is used up.", col::grey, 1, true, 11);
        // The name must not be empty and must differ from the present one. Without a profile there
        // is nothing to compare with, so any text will do.
        can_confirm = !ui.use_text.empty() && (!s.profile || ui.use_text != s.profile->code_name);
    } else {
        // The last text is the fallback for every effect not named above it. A new usable effect
        // needs its own branch, or it will be described as clearing the leaving record.
        const char* text = use == UseResetKills  ? "Your kills, deaths and head shots go back to zero."
                           : use == UseResetWins ? "Your wins and losses go back to zero."
                                                 : "Your record of leaving games and team kills is cleared.";
        ui::label(308, 290, 716, 340, text, col::light_grey, 1, true, 12);
        ui::label(308, 340, 716, 370, "Rank and points stay as they are. The item is used up.", col::grey, 1, true, 11);
    }
    // The button for wearing your own rank may have closed the window earlier in this frame. These
    // checks keep the item from being used a second time after that.
    if (open) ui::tour_name("Use confirm");
    if (open && ui::sprite_button(kUseConfirm, "confirm_1", 562, 484, 635, 525, can_confirm, nullptr)) {
        // Only a new code name sends text. For that and the resets value is still 0, as set at the
        // top.
        s.use_item(item->number, value, use == UseNewCodeName ? ui.use_text : std::string());
        open = false;
        ui::close_window();
    }
    if (open && ui::sprite_button(kUseCancel, "cancel_1", 642, 484, 715, 525, true, nullptr)) {
        open = false;
        ui::close_window();
    }
    ui::end_window();
    if (!open) ui.use_item = -1;
}

// One window for two jobs, selling any kind of ware and repairing a weapon. deal_sell must be
// exactly 1 to sell; any other value means repair. As in the buy dialog, the ware field must be 0
// or more on entry.
void deal_dialog(App& app) {
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    const uint8_t kind = uint8_t(std::clamp(ui.deal_kind, 0, 3));
    const uint16_t ware = uint16_t(std::min(ui.deal_ware, 0xFFFF));
    const bool sell = ui.deal_sell == 1;
    const WeaponDef* weapon = kind == ShopWeapon ? weapon_by_number(ware) : nullptr;
    const std::string name = weapon ? weapon->title : ware_name(kind, ware);
    // Ownership is checked anew in each frame, so the dialog closes once the session no longer
    // counts the weapon as owned. The null test comes first, and for other kinds only a missing
    // name closes it.
    if ((kind == ShopWeapon && (!weapon || !s.owns_weapon(ware))) || name.empty()) {
        ui.deal_ware = -1;
        return;
    }
    bool open = true;
    if (!ui::begin_window("Deal", 302, 230, 722, 520, sell ? "SELL" : "REPAIR", &open)) {
        ui.deal_ware = -1;
        return;
    }
    ware_box(app, kind, ware, 274, name);
    float note_top = 306;
    if (weapon && weapon->is_tradable()) {
        ui::bullet(462, 306, 706, "WHAT IS LEFT OF IT");
        const uint8_t w = s.weapon_wear(ware);
        // Wear counts what is left, in percent: 0 is broken and red, 1 to 20 orange, 21 and up
        // untinted. A wear of 20 fills a fifth of the bar in orange.
        const uint32_t tint = w == 0 ? col::red : w < 21 ? col::orange : 0xffffffff;
        ui::draw_durability(468, 326, 648, 337, float(w) / 100, tint);
        ui::label(652, 322, 706, 340, w == 0 ? std::string("BROKEN") : eng::format("%u%%", unsigned(w)),
                  w == 0 ? col::red : w < 21 ? col::orange : col::light_grey, 2, true, 11);
        // The note moves down from 306 to 348 to clear the durability bar, which only tradable
        // weapons have.
        note_top = 348;
    }
    const char* note = !sell                 ? "Mended to 100%. A gun wears with every match it is carried through and with the rounds fired from it."
                       : kind == ShopWeapon  ? "Sold for good, with what you made of it. A worn gun brings less."
                       : kind == ShopForce   ? "You leave this force for good. Its parts stay in your inventory."
                                             : "Sold for good.";
    ui::wrapped_text(462, note_top, 706, 408, note, col::grey, 11);
    // The amount, the balance afterwards, the permission and the hint all come from this one
    // result, so the figures shown agree with the state of the button.
    const DealRules r = deal_rules(s, kind, ware, sell);
    ui::label(318, 404, 706, 424, (sell ? "It brings SP " : "It costs SP ") + eng::with_thousands(r.amount),
              sell ? col::green : col::white, 0, true, 12);
    const uint32_t balance = s.profile ? s.profile->sp : 0;
    ui::label(318, 428, 706, 448,
              "You have SP " + eng::with_thousands(balance) + "; after it, SP " + eng::with_thousands(r.after),
              r.can_confirm ? col::light_grey : col::red, 0, true, 11);
    ui::tour_name("Deal confirm");
    if (ui::sprite_button(kDealConfirm, "confirm_1", 552, 464, 625, 505, r.can_confirm, r.hint.c_str())) {
        if (sell) {
            s.sell_item(ShopKind(kind), ware);
        } else {
            s.repair_weapon(int16_t(ware));
        }
        open = false;
        ui::close_window();
    }
    if (ui::sprite_button(kDealCancel, "cancel_1", 632, 464, 705, 505, true, nullptr)) {
        open = false;
        ui::close_window();
    }
    ui::end_window();
    if (!open) ui.deal_ware = -1;
}

}  // namespace lkv
