// The ID card window: one soldier's rank, presence and clan, the battle record, the soldier as
// dressed and the weapons carried, and on the player's own card the message line to write.
#include <imgui.h>

#include <cmath>
#include <vector>

#include "Engine/Core/strings.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/model_pictures.h"
#include "Game/Client/App/pictures.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/names.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/ranks.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Social/clan_logic.h"
#include "Game/UI/Social/clan_screens.h"
#include "Game/UI/Social/social_ids.h"

namespace lkv {
namespace {

constexpr uint32_t kGreen = 0xff48d060;
constexpr uint32_t kWarn = 0xff30a0ec;
constexpr uint32_t kSlot = 0xff10efad;
constexpr uint32_t kRule = 0xff5a6060;

// Both texts go into the same rectangle, told apart by the 0 and the 2 after the colour, so its
// width has to hold label and value together.
void stat(float l, float t, float r, float b, const char* label, const std::string& value, uint32_t colour = ui::kTextBright) {
    ui::label(l, t, r, b, label, ui::kTextLabel, 0, true, 12);
    ui::label(l, t, r, b, value, colour, 2, true, 12);
}

void record_tab(const IdCard& c) {
    ui::shade(258, 272, 766, 516);
    struct Row {
        const char* left_label;
        std::string left;
        uint32_t left_colour;
        const char* right_label;
        std::string right;
        uint32_t right_colour;
    };
    // The order here is the order on the screen. The text is built anew on each draw from the
    // card's counts. Forfeits and team kills turn to the warning colour from the first one; at
    // zero they look like the other values.
    const Row rows[6] = {
        {"Winning Pct", clan::winning_percent(c.wins, c.losses), ui::kTextBright, "Win / Lose",
         eng::format("%u / %u", c.wins, c.losses), ui::kTextBright},
        {"Kill / Death", clan::kill_death(c.kills, c.deaths), ui::kTextBright, "Kills / Deaths",
         eng::format("%u / %u", c.kills, c.deaths), ui::kTextBright},
        {"Accuracy", clan::percent_of(c.hits, c.shots), ui::kTextBright, "Headshot", eng::format("%u", c.headshots), ui::kTextBright},
        {"Survival rate", clan::percent_of(c.survived, c.rounds), ui::kTextBright, "Accomplished Missions",
         eng::format("%u", c.missions), ui::kTextBright},
        {"Number of forfeits", eng::format("%u", c.forfeits), c.forfeits ? kWarn : ui::kTextBright, "Number of team kills",
         eng::format("%u", c.team_kills), c.team_kills ? kWarn : ui::kTextBright},
        {"Games played", eng::format("%u", c.matches), ui::kTextBright, "Attendance", clan::days_text(c.attended), ui::kTextBright},
    };
    for (int i = 0; i < 6; ++i) {
        // Rows are 26 apart and 20 high: the last one, i = 5, runs from 414 to 434, well inside
        // the shade that ends at 516.
        const float y = 284 + 26 * float(i);
        stat(272, y, 504, y + 20, rows[i].left_label, rows[i].left, rows[i].left_colour);
        stat(526, y, 752, y + 20, rows[i].right_label, rows[i].right, rows[i].right_colour);
    }
}

// The card soldier's picture from the model stage, as dressed on the card.
// The card's soldier wears the card's parts, not the player's.
ui::Image card_soldier(App& app, const IdCard& c, float turn, bool* loading) {
    // The loading test runs only when no picture came back. That gives the caller three cases: a
    // picture, none yet but loading, or neither, and then the panel stays empty.
    const ui::Image picture = soldier_image(app, c.force, turn, c.parts);
    *loading = picture.texture == 0 && soldier_loading(app, c.force, c.parts);
    return picture;
}

void equipment_tab(App& app, const IdCard& c) {
    ui::shade(258, 272, 492, 516);
    bool loading = false;
    // The sine makes the soldier sway between -14 and 14 instead of turning all the way round; one
    // full swing takes about 10.5 units of app.now.
    const ui::Image soldier = card_soldier(app, c, 14 * std::sin(0.6f * float(app.now)), &loading);
    if (soldier.texture != 0) {
        // The picture is drawn larger than the panel, 218 to 532 against 258 to 492, and the clip
        // cuts it just inside the shade's edge. The pop must follow, or later drawing would be cut
        // as well.
        ui::push_clip(259, 273, 491, 515);
        ui::image(soldier, 218, 268, 532, 572, 0xffffffff, true);
        ui::pop_clip();
    } else if (loading) {
        ui::label(258, 272, 492, 516, "Loading...", ui::kTextFaint, 1, true, 12);
    }
    // Where the WEARING heading goes when the card's force number is unknown: right under the
    // FORCE heading. With a known force it moves to 408, below the last stat line, which ends at
    // 402.
    float y = 294;
    if (const ForceDef* f = force_by_number(c.force)) {
        ui::bullet(508, 274, 766, f->name);
        const WornBonus bonus = worn_part_bonus(c.parts, c.force);
        // A force speed of 1 counts as no change and each 0.1 above it as one point, while the
        // parts' bonus is already in points: 1.1 with a bonus of 0.5 shows as +1.5.
        const float speed = (f->speed - 1) * 10 + bonus.speed;
        stat(514, 294, 760, 314, "Moving speed", eng::format("%+.1f", double(speed)), speed > 0 ? kGreen : ui::kTextBright);
        // The force's own figures are fractions and the parts' bonuses are percentages, so only
        // the first is multiplied: 0.05 with a bonus of 3 shows as +8%. The two defense lines
        // below add up the same way.
        stat(514, 316, 760, 336, "Avoid headshot", eng::format("+%.0f%%", double(f->avoid_headshot * 100 + bonus.head_avoid)));
        stat(514, 338, 760, 358, "Upper Defense", eng::format("+%.0f%%", double(f->upper_defense * 100 + bonus.upper)));
        stat(514, 360, 760, 380, "Legs Defense", eng::format("+%.0f%%", double(f->lower_defense * 100 + bonus.lower)));
        stat(514, 382, 760, 402, "Special point", eng::format("+%.0f%%", double(bonus.sp_bonus)),
             bonus.sp_bonus > 0 ? kGreen : ui::kTextBright);
        y = 408;
    } else {
        ui::bullet(508, 274, 766, "FORCE");
    }
    ui::bullet(508, y, 766, "WEARING");
    y += 20;
    std::vector<const PartDef*> known;
    // Numbers without a part definition are dropped first, so the rows counted below all have a
    // title to show.
    for (const uint16_t number : c.parts) {
        if (const PartDef* p = part_by_number(number)) known.push_back(p);
    }
    // How many rows are drawn depends on where the list starts, so y must already be past the
    // heading. The loop indexes known without a check, so fit must not exceed its size.
    const int fit = clan::worn_fit(y, int(known.size()));
    for (int i = 0; i < fit; ++i, y += 18) ui::label(514, y, 760, y + 18, known[size_t(i)]->title, ui::kTextLabel, 0, true, 11);
    if (fit == 0) ui::label(514, y, 760, y + 18, "The force's own uniform.", ui::kTextFaint, 0, true, 11);
}

void weapons_tab(App& app, const IdCard& c) {
    for (int i = 0; i < 4; ++i) {
        // Four boxes in two columns and two rows. The integer division i / 2 picks the row: i = 3
        // gives l = 516 and t = 272 + 126 = 398, with the bottom at 516.
        const float l = i % 2 == 0 ? 258 : 516, r = i % 2 == 0 ? 508 : 766;
        const float t = 272 + 126 * float(i / 2), b = t + 118;
        ui::shade(l, t, r, b);
        ui::label(l + 8, t + 4, r - 8, t + 22, weapon_slot_name(uint8_t(i)), kSlot, 0, true, 11);
        // The first three boxes show one loadout entry each; the fourth shares entries 3 to 5, so
        // the loadout needs six entries.
        if (i < 3) {
            const int16_t number = c.loadout[size_t(i)];
            // A negative number marks an empty slot and is never looked up. A number that no
            // weapon has ends in the same "Nothing".
            const WeaponDef* w = number >= 0 ? weapon_by_number(number) : nullptr;
            if (!w) {
                ui::label(l, t, r, b, "Nothing", ui::kTextFaint, 1, true, 12);
                continue;
            }
            ui::label(l + 8, t + 4, r - 8, t + 22, w->title, ui::kTextBright, 2, true, 11);
            ui::image(weapon_picture(app, *w), l + 20, t + 24, r - 20, b - 22, 0xffffffff, true);
            continue;
        }
        std::vector<const WeaponDef*> throws;
        // Empty and unknown entries are left out before placing, so the pictures close up: with
        // only entries 3 and 5 filled, they are drawn as 0 of 2 and 1 of 2.
        for (size_t s = 3; s < 6; ++s) {
            if (c.loadout[s] < 0) continue;
            if (const WeaponDef* w = weapon_by_number(c.loadout[s])) throws.push_back(w);
        }
        if (throws.empty()) {
            ui::label(l, t, r, b, "Nothing", ui::kTextFaint, 1, true, 12);
            continue;
        }
        for (size_t k = 0; k < throws.size(); ++k) {
            float pl = 0, pr = 0;
            clan::throw_slot(l, int(k), int(throws.size()), &pl, &pr);
            ui::image(weapon_picture(app, *throws[k]), pl, t + 24, pr, b - 22, 0xffffffff, true);
        }
    }
}

void message_section(App& app, const IdCard& c) {
    UiState& ui = *app.ui_state;
    // The card counts as the player's own when the code names match; without a profile it never
    // does, and neither the edit box nor the Write button appears.
    const bool own = app.session.profile && c.code_name == app.session.profile->code_name;
    ui::bullet(258, 524, 766, "IN THEIR OWN WORDS");
    // The editing flag is not tied to a card, so it is tested together with own: another soldier's
    // card shows its message even while the flag is still set.
    if (own && ui.id_card_editing) {
        const bool entered = ui::edit_box(kIdCardLine, 258, 544, 672, 568, ui.id_card_draft, 60, "A line about yourself");
        // The button stands first in the condition so that it is drawn on every pass; after the ||
        // it would be skipped in the frame where Enter is pressed.
        if (ui::text_button(kIdCardSave, 678, 544, 766, 568, "Save", true, nullptr) || entered) {
            // Only the session is told here. The line shown afterwards is still c.message, so the
            // new text appears once the session's card holds it.
            app.session.set_card_message(ui.id_card_draft);
            ui.id_card_editing = false;
        }
        return;
    }
    // On the own card the text stops at 672 to leave room for the Write button at 678.
    const float right = own ? 672 : 766;
    if (!c.message.empty()) {
        ui::label(264, 544, right, 568, c.message, ui::kTextBright, 0, true, 12);
    } else {
        ui::label(264, 544, right, 568, own ? "Nothing yet: write a line." : "Nothing written.", ui::kTextFaint, 0, true, 12);
    }
    if (own && ui::text_button(kIdCardWrite, 678, 544, 766, 568, "Write", true, nullptr)) {
        ui.id_card_editing = true;
        // Each edit starts from the card's present line, so a draft left from before is replaced.
        ui.id_card_draft = c.message;
    }
}

}  // namespace

void id_card_window(App& app) {
    UiState& ui = *app.ui_state;
    if (!ui::begin_window("ID card", 242, 136, 782, 632, "ID CARD", &ui.id_card_open)) {
        ui.id_card_open = false;
        return;
    }
    // begin_window gets a pointer to the flag and can clear it while still returning true. The
    // window has then been begun and needs its end_window, unlike in the branch above.
    if (!ui.id_card_open) {
        ui::end_window();
        return;
    }
    // The card held by the session is checked against the name asked for. The last branch
    // dereferences id_card, so card_view may give a third answer only when a card is there.
    const clan::CardView view = clan::card_view(app.session.id_card, ui.id_card_name);
    if (view == clan::CardView::waiting) {
        ui::label(242, 176, 782, 572, "Asking for " + ui.id_card_name + "'s card...", ui::kTextFaint, 1, true, 12);
    } else if (view == clan::CardView::unknown) {
        ui::label(242, 176, 782, 572, "No soldier is called " + ui.id_card_name + ".", kWarn, 1, true, 12);
    } else {
        const IdCard& c = *app.session.id_card;
        ui::image(app.ui_art.class_icon(rank_of_xp(c.xp)), 262, 180, 310, 228, 0xffffffff, true);
        ui::name_label(322, 178, 632, 202, c.code_name, c.name_colour, 0, 17);
        ui::label(322, 204, 632, 222, rank_name(rank_of_xp(c.xp)), ui::kTextLabel, 0, true, 12);
        if (c.online) {
            // Room 0 means the soldier is online but in no room, which reads "On duty".
            ui::label(632, 180, 766, 198, c.room ? eng::format("In room %u", unsigned(c.room)) : std::string("On duty"),
                      kGreen, 2, true, 11);
        } else {
            ui::label(632, 180, 766, 198, "Off duty", ui::kTextFaint, 2, true, 11);
        }
        if (!c.clan.empty()) {
            // The mark is drawn only when it has layers, but the clan name ends at 736 either way,
            // clear of the mark's place from 742.
            if (!c.clan_mark.layers.empty()) draw_emblem(app, c.clan_mark, 742, 202, 766, 226);
            ui::name_label(542, 204, 736, 224, c.clan, c.clan_colour, 2, 12);
        } else {
            ui::label(542, 204, 766, 224, "No clan", ui::kTextFaint, 2, true, 11);
        }
        struct Tab {
            float left, right;
            const char* sprite;
            const char* hint;
        };
        constexpr Tab kTabs[3] = {{258, 317, "idcard_tab_total", "The record"},
                                  {319, 378, "idcard_tab_equip", "The soldier as dressed"},
                                  {380, 439, "idcard_tab_weapon", "The weapons carried"}};
        for (int i = 0; i < 3; ++i) {
            bool hovered = false;
            // The tab is changed before current is worked out, so the clicked tab lights up and
            // its page is drawn in the same frame. The three regions use consecutive ids from
            // kIdCardTabFirst, so those must stay free.
            if (ui::region(kIdCardTabFirst + i, kTabs[i].left, 238, kTabs[i].right, 264, &hovered) && ui.id_card_tab != i) {
                ui.id_card_tab = i;
            }
            if (hovered) ui::set_hint(kTabs[i].hint);
            const bool current = ui.id_card_tab == i;
            ui::sprite(kTabs[i].sprite, current ? 1 : 0, 2, kTabs[i].left, 238, kTabs[i].right, 264,
                       hovered || current ? 0xffffffff : 0xffc8c8c8);
        }
        ui::fill(258, 264, 766, 265, kRule);
        // The record is the default case, so a tab number other than 1 or 2 still shows a page.
        switch (ui.id_card_tab) {
            case 1: equipment_tab(app, c); break;
            case 2: weapons_tab(app, c); break;
            default: record_tab(c); break;
        }
        message_section(app, c);
    }
    if (ui::sprite_button(kIdCardClose, "close_1", 692, 576, 765, 617, true, nullptr, 3)) {
        ui.id_card_open = false;
        ui::close_window();
    }
    ui::end_window();
}

}  // namespace lkv
