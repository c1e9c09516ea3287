// The REWARDS window (today's sign-in and play time, the quests, the events) and the window that
// shakes a box open and shows its prize.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "Engine/Core/strings.h"
#include "Engine/UI/Icons/icons.h"
#include "Game/Rules/dates.h"
#include "Game/Rules/rewards.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Shop/shop_ids.h"
#include "Game/UI/Shop/shop_screens.h"

namespace lkv {

using kv1::data::Kind;

namespace {

// Draws two windows from session state and turns their clicks into session requests. rewards_modal
// draws the frame and the tab strip, then passes the session's RewardsState to one of three tab
// functions. These take it as const, so a claim shows as collected only once the session's own
// copy has changed. box_modal runs on session.box_result together with box_anim_start in UiState:
// the first frame with a result stamps the start time, and both are cleared together so that the
// next box shakes from the beginning. Positions are in page units.
constexpr uint32_t kGreen = 0xff50e4ca, kGold = 0xff60c8ec, kRule = 0xff4e5050, kTrack = 0x96000000, kDull = 0xff5aaa96;

void check_icon(float x, float y) {
    Tessel::DrawIconColored(ImGui::GetWindowDrawList(), 112, ui::page_point(x, y), ui::page_dy(14), kGreen);
}

// The fill grows from the left edge by the given share of the width. From 174 to 662 with a
// fraction of 0.25 it covers 122 of 488 units and ends at 296.
void bar(float left, float top, float right, float bottom, float fraction, uint32_t colour) {
    ui::fill(left, top, right, bottom, kTrack);
    // A fraction above 1 is capped, so progress past its goal stays inside the track; zero or less
    // draws no fill.
    if (fraction > 0) ui::fill(left, top, left + (right - left) * std::min(fraction, 1.0f), bottom, colour);
    // The two edge lines come last, or the track and the fill would cover them.
    ui::fill(left, top, right, top + 1, kRule);
    ui::fill(left, bottom - 1, right, bottom, kRule);
}

void today_tab(App& app, const RewardsState& r) {
    Session& s = app.session;
    ui::bullet(162, 176, 862, "SIGNING IN");
    ui::label(162, 196, 862, 212, "Every day you sign in pays; the seventh day pays the most, then the week begins again.",
              ui::kTextDim, 0, true, 11);
    const uint32_t bonus = event_sign_in_bonus(r);
    const int d = today_cell(r);
    for (int i = 0; i < 7 && i < int(r.week.size()); ++i) {
        // Seven cells share the 700 units from 162 to 862 with gaps of 8: the step is 708 / 7 =
        // 101.14 and a cell is 8 narrower. The last one therefore ends exactly at 862.
        const float left = 162 + 101.142857f * float(i), right = left + 93.142857f;
        const bool collected = day_collected(r, i);
        ui::shade(left, 220, right, 312);
        uint32_t colour = ui::kTextSoft;
        if (i == d) {
            ui::fill(left, 220, right, 222, kGreen);
            colour = kGreen;
        }
        ui::label(left, 224, right, 240, eng::format("Day %d", i + 1), colour, 1, true, 12);
        const RewardsState::DayReward& day = r.week[size_t(i)];
        // A box number below kBoxCount means the day pays a box; any other value means it pays SP.
        // The test also keeps box_info within the known boxes.
        if (day.box < kBoxCount) {
            ui::image(app.ui_art.image(Kind::lobby, box_info(day.box).icon), left + 4, 242, right - 4, 282, 0xffffffff, true);
            ui::label(left, 282, right, 298, box_info(day.box).name, kGold, 1, true, 10);
        } else {
            ui::label(left, 250, right, 274, format_number(day.sp), ui::kTextBright, 1, true, 16);
            ui::label(left, 274, right, 290, "SP", ui::kTextDim, 1, true, 11);
        }
        if (collected) check_icon(right - 12, 232);
        // The event bonus belongs to the sign-in still to be made, so it appears on today's cell
        // only and goes away once today is signed.
        if (i == d && !r.signed_today && bonus != 0) {
            ui::label(left, 296, right, 310, "+" + format_number(bonus) + " event", kGold, 1, true, 10);
        }
    }
    if (r.signed_today) {
        ui::label(162, 320, 862, 342, "Today's is collected. The next is tomorrow.", ui::kTextDim, 0, true, 12);
    } else {
        ui::tour_name("Collect today's");
        if (ui::text_button(kRewardsCollectToday, 162, 320, 362, 344, "Collect today's", true, "Pays today's day of the week")) {
            s.claim_reward(proto::ClaimSignIn, 0);
            ui::play_click();
        }
    }
    ui::bullet(162, 360, 862, "TODAY'S MATCHES");
    // The end of the day is made a signed 64-bit number before the subtraction, so an end that has
    // just passed gives a small negative difference instead of wrapping round.
    ui::label(162, 380, 862, 396,
              eng::format("%u minutes played today (matches played to their end). The day begins again in %s.",
                          unsigned(r.minutes), count_down_text(int64_t(r.day_ends) - s.service_now()).c_str()),
              ui::kTextDim, 0, true, 11);
    // The bar and the reward marks divide by the same scale, which is what makes the fill reach a
    // mark exactly when its minutes are played.
    const float scale = float(play_scale(r));
    bar(166, 406, 858, 416, float(r.minutes) / scale, kGreen);
    for (size_t i = 0; i < r.play.size(); ++i) {
        const RewardsState::PlayReward& p = r.play[i];
        const float x = 166 + 692 * float(p.minutes) / scale;
        ui::fill(x - 1, 402, x + 1, 420, ui::kTextBright);
        // The text block is 140 wide and centred on its mark, but held between 162 and 862. A mark
        // at the far right, x = 858, would start its block at 788; the clamp moves it to 722.
        const float c = std::clamp(x - 70, 162.0f, 722.0f);
        ui::label(c, 422, c + 140, 438, play_time_text(p.minutes), ui::kTextSoft, 1, true, 11);
        ui::label(c, 438, c + 140, 454, reward_text(p.sp, p.box), p.box < kBoxCount ? kGold : ui::kTextBright, 1, true, 11);
        if (r.play_reward_claimed(i)) {
            check_icon(c + 70, 466);
        } else if (i < RewardsState::kClaimBits) {
            // Only the first eight have a claimed bit: later ones show no button.
            const bool reached = r.minutes >= p.minutes;
            // These buttons share one id constant, so the reward's index goes on ImGui's ID stack
            // to tell them apart.
            ImGui::PushID(int(i));
            if (ui::text_button(kRewardsCollectHours, c + 30, 456, c + 110, 478, reached ? "Collect" : "Not yet", reached,
                                reached ? "Pays this hour" : "Play more matches to the end")) {
                s.claim_reward(proto::ClaimPlay, uint8_t(i));
            }
            ImGui::PopID();
        }
    }
}

// One pass over the quests both draws the rows and counts the daily ones for the bonus line at the
// bottom. Event quests get a row but stay out of that count: with three daily quests, two of them
// collected, and one event quest, the line reads "2 of 3 collected".
void quests_tab(App& app, const RewardsState& r) {
    Session& s = app.session;
    ui::bullet(162, 176, 862, "TODAY'S QUESTS");
    ui::label(162, 196, 862, 212, "Drawn for you each day. A match counts toward them when it is played to its end.", ui::kTextDim,
              0, true, 11);
    float y = 220;
    size_t daily = 0, daily_done = 0;
    for (size_t i = 0; i < r.quests.size(); ++i) {
        const RewardsState::QuestRow& q = r.quests[i];
        if (q.event == 0) {
            ++daily;
            daily_done += q.claimed ? 1 : 0;
        }
        // Only rows that fit are drawn; the counts still take every row.
        if (y + 52 > 668 - 52) {
            // Row n starts at 220 + 58n and the last start that fits is 564, so rows 0 to 5 are
            // drawn, the last at 510. y still advances for the others, which pushes the bonus line
            // to its lowest place.
            y += 58;
            continue;
        }
        const RewardsState::EventRow* ev = nullptr;
        // The quest knows its event by id only. If no listed event has that id, ev stays null and
        // the colour falls back to green.
        for (const RewardsState::EventRow& e : r.events) {
            if (e.id == q.event) ev = &e;
        }
        const uint32_t e = ev ? theme_colour(ev->theme) : kGreen;
        ui::shade(162, y, 862, y + 52);
        ui::fill(162, y, 165, y + 52, q.event == 0 ? kGreen : e);
        ui::label(174, y + 4, 662, y + 22, quest_text(q.quest), ui::kTextBright, 0, true, 13);
        if (q.event != 0) ui::label(532, y + 4, 662, y + 22, (ev ? ev->name : std::string()) + "'s", e, 2, true, 11);
        // A target of zero would divide by zero in the bar, so it counts as 1 there; the text
        // below prints the real number.
        const uint32_t target = q.quest.target == 0 ? 1 : q.quest.target;
        bar(174, y + 28, 662, y + 38, float(q.progress) / float(target), q.done() ? kGreen : kDull);
        ui::label(174, y + 36, 662, y + 52, eng::format("%u / %u", unsigned(q.progress), unsigned(q.quest.target)), ui::kTextDim, 0,
                  true, 10);
        std::string reward = format_number(q.quest.sp) + " SP";
        if (q.quest.xp != 0) reward += " + " + format_number(q.quest.xp) + " XP";
        ui::label(668, y + 4, 854, y + 22, reward, kGold, 2, true, 12);
        if (q.claimed) {
            check_icon(802, y + 36);
            ui::label(668, y + 28, 792, y + 46, "Collected", kGreen, 2, true, 11);
        } else {
            ImGui::PushID(int(i));
            if (ui::text_button(kRewardsCollectQuest, 742, y + 26, 854, y + 48, q.done() ? "Collect" : "Not yet", q.done(),
                                q.done() ? "Pays this quest" : "Not done yet")) {
                // The claim names the quest by its place in r.quests, in one byte. Only rows that
                // were drawn get here, so the index is small and the limit of 255 changes nothing.
                s.claim_reward(proto::ClaimQuest, uint8_t(std::min<size_t>(i, 255)));
            }
            ImGui::PopID();
        }
        y += 58;
    }
    if (r.quests.empty()) {
        ui::label(162, y, 862, y + 20, "No quests today.", ui::kTextDim, 0, true, 12);
        y += 20;
    }
    // The bonus line follows the last row but never starts below 622. Two quests leave y at 336
    // and put it at 342; seven leave y at 626 and it stays at 622, ending at 662 inside the
    // window.
    const float b = std::min(y + 6, 668.0f - 46);
    ui::shade(162, b, 862, b + 40);
    ui::fill(162, b, 165, b + 40, kGold);
    ui::label(174, b + 2, 662, b + 20, "Every one of today's quests", ui::kTextBright, 0, true, 13);
    ui::label(174, b + 20, 662, b + 38, eng::format("%zu of %zu collected", daily_done, daily), ui::kTextDim, 0, true, 11);
    ui::label(532, b + 2, 854, b + 20, reward_text(r.all_quests_sp, r.all_quests_box), kGold, 2, true, 12);
    if (r.all_claimed) {
        check_icon(802, b + 28);
    } else {
        // The bonus waits for quests that are collected, not just done. Without the daily > 0 test
        // a day with no daily quests would count as complete, since 0 equals 0.
        const bool ready = daily > 0 && daily_done == daily;
        if (ui::text_button(kRewardsCollectDaily, 742, b + 18, 854, b + 38, ready ? "Collect" : "Not yet", ready,
                            ready ? "The day's bonus" : "Collect every quest first")) {
            s.claim_reward(proto::ClaimAll, 0);
        }
    }
}

void events_tab(App& app, const RewardsState& r) {
    const int64_t now = app.session.service_now();
    ui::bullet(162, 176, 862, "EVENTS");
    ui::label(162, 196, 862, 212,
              "Set by the staff: the seasons every year, and their own. Times count down from the server's clock.", ui::kTextDim, 0,
              true, 11);
    bool any_running = false;
    float y = 220;
    for (const RewardsState::EventRow& e : r.events) {
        // Events are 80 units apart from 220, so five fit, the last at 540; the list stops there
        // to stay inside the window.
        if (y > 578) break;
        const uint32_t c = theme_colour(e.theme);
        ui::shade(162, y, 862, y + 74);
        ui::fill(162, y, 165, y + 74, c);
        ui::label(174, y + 4, 642, y + 24, e.name, c, 0, true, 15);
        if (e.running) {
            any_running = true;
            // A running event counts down to its end and one to come counts down to its start,
            // both from the single clock reading taken at the top of the function.
            ui::label(642, y + 6, 854, y + 22, "ends in " + count_down_text(int64_t(e.to) - now), kGreen, 2, true, 11);
            ui::label(174, y + 26, 854, y + 44, e.banner, ui::kTextBright, 0, true, 11);
        } else {
            ui::label(602, y + 6, 854, y + 22, "begins in " + count_down_text(int64_t(e.from) - now), ui::kTextDim, 2, true, 11);
            ui::label(174, y + 26, 854, y + 44,
                      format_date_time(int64_t(e.from)) + " to " + format_date_time(int64_t(e.to)) + " UTC", ui::kTextDim, 0, true, 11);
        }
        ui::label(174, y + 48, 854, y + 66, event_chips(e), e.running ? kGold : 0xff6496aa, 0, true, 12);
        y += 80;
    }
    if (!any_running) ui::label(162, 608, 862, 628, "No event runs right now.", ui::kTextDim, 0, true, 12);
}

}  // namespace

// Called each frame while the window is open. The tabs are drawn only when the session holds a
// rewards state; until then a waiting line takes their place, so the tab functions never see a
// missing state.
void rewards_modal(App& app) {
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    if (!ui::begin_window("Rewards", 142, 100, 882, 668, "REWARDS", &ui.rewards_open)) {
        // When begin_window returns false the function leaves without end_window: the two are
        // paired only on success, here and in box_modal.
        ui.rewards_open = false;
        return;
    }
    static const char* const kTabs[3] = {"Today", "Quests", "Events"};
    for (int i = 0; i < 3; ++i) {
        const float x = 158 + 110 * float(i);
        // The tab ids run on from kRewardsTabFirst, so the two ids after it must stay free for the
        // other tabs.
        if (ui::tab_text(kRewardsTabFirst + i, x, 132, x + 104, 158, kTabs[i], ui.rewards_tab == i)) ui.rewards_tab = i;
    }
    const uint32_t held = s.rewards ? boxes_held(*s.rewards) : 0;
    const std::string caption = held != 0 ? eng::format("Open your boxes (%d)", int(held)) : std::string("Your boxes");
    if (ui::text_button(kRewardsGifts, 652, 132, 866, 158, caption, true, "Duffle bags and gift boxes: the inventory's Gift tab")) {
        ui.rewards_open = false;
        // The screen to go back to is noted only when coming from elsewhere; noted inside the
        // shop, it would make the shop return to itself.
        if (app.screen != Screen::shop) ui.shop_return = int32_t(app.screen);
        ui.shop_page = 2;
        ui.inventory_tab = 3;
        // An earlier pick is dropped, so the Gift tab opens with nothing selected.
        ui.picked_gift = -1;
        app.go(Screen::shop);
        ui::close_window();
    }
    ui::fill(154, 162, 870, 163, kRule);
    if (!s.rewards) {
        ui::label(142, 360, 882, 390, "Asking the server...", ui::kTextDim, 1, true, 12);
    } else if (ui.rewards_tab == 0) {
        today_tab(app, *s.rewards);
    } else if (ui.rewards_tab == 1) {
        quests_tab(app, *s.rewards);
    } else {
        events_tab(app, *s.rewards);
    }
    ui::end_window();
}

// Returns true as long as a result is held at the start of the call, including the frame that
// closes the window and a frame in which begin_window fails. It returns false only when there is
// nothing to show.
bool box_modal(App& app) {
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    if (!s.box_result) return false;
    // A copy, not a reference: the buttons below reset s.box_result, and result.box is still
    // needed after that for open_box.
    const BoxResult result = *s.box_result;
    // A negative start means the animation has not begun. The first frame with a result sets it,
    // and t then counts the seconds from there.
    if (ui.box_anim_start < 0) ui.box_anim_start = app.now;
    const float t = float(app.now - ui.box_anim_start);
    bool open = true;
    // The number is limited to the last known box, so an unexpected value still finds a name and a
    // picture.
    const BoxInfo& box = box_info(std::min<uint8_t>(result.box, kBoxCount - 1));
    if (!ui::begin_window("Box opened", 312, 200, 712, 520, result.ok ? box.name : "BOX", &open)) return true;
    const ui::Image picture = app.ui_art.image(Kind::lobby, box.icon);
    if (!result.ok) {
        ui::label(332, 320, 692, 350, result.text, ui::kTextSoft, 1, true, 13);
    } else if (t < 0.9f) {
        // The swing widens steadily from 0 to 7 units over 0.9 seconds; halfway, at 0.45, it is at
        // most 3.5 to either side.
        const float shake = (t / 0.9f) * std::sin(48 * t) * 7;
        ui::image(picture, 402 + shake, 270, 622 + shake, 380, 0xffffffff, true);
        ui::label(312, 400, 712, 422, "Opening...", ui::kTextDim, 1, true, 13);
    } else {
        // k drives the whole reveal from 0 to 1 in 0.35 seconds after the shake: at t = 1.075 it
        // is 0.5 and the prize picture has half its final size.
        const float k = std::min((t - 0.9f) / 0.35f, 1.0f);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 centre = ui::page_point(512, 320);
        for (int j = 0; j < 16; ++j) {
            // 0.3927 is a sixteenth of a full circle in radians, so the rays are evenly spread;
            // the 0.4 * t term turns them slowly.
            const float a = float(j) * 0.3927f + 0.4f * t;
            const ImVec2 dir(std::cos(a), std::sin(a));
            const float r0 = ui::page_dy(30), r1 = ui::page_dy(30 + 52 * k);
            // The top byte of an ImGui colour is its alpha. It rises with k to 120 of 255 here,
            // over the same gold as kGold.
            dl->AddLine(ImVec2(centre.x + dir.x * r0, centre.y + dir.y * r0), ImVec2(centre.x + dir.x * r1, centre.y + dir.y * r1),
                        (uint32_t(int(120 * k)) << 24) | 0x60c8ec, ui::page_dy(3));
        }
        dl->AddCircleFilled(centre, ui::page_dy(48 * k), (uint32_t(int(60 * k)) << 24) | 0x60c8ec, 48);
        ui::Image prize;
        // The kind decides which table result.item is a number in: 2 and 3 are parts, 4 a weapon
        // and 5 a box. Other kinds look up no picture and are shown as an amount.
        if (result.kind == 2 || result.kind == 3) {
            if (const PartDef* p = part_by_number(result.item); p && !p->picture.empty()) prize = app.ui_art.image(Kind::lobby, p->picture);
        } else if (result.kind == 4) {
            if (const WeaponDef* w = weapon_by_number(result.item)) prize = shop_weapon_picture(app, *w);
        } else if (result.kind == 5) {
            // Limited before it is narrowed to one byte, or item 260 would turn into box 4.
            prize = app.ui_art.image(Kind::lobby, box_info(uint8_t(std::min<uint16_t>(result.item, 255))).icon);
        }
        if (prize.texture != 0) {
            ui::image(prize, 512 - 80 * k, 320 - 50 * k, 512 + 80 * k, 320 + 50 * k, 0xffffffff, true);
        } else {
            ui::label(312, 296, 712, 340, format_number(result.amount), (uint32_t(int(255 * k)) << 24) | 0x8ce6ff, 1, true, 34);
            ui::label(312, 340, 712, 360, result.kind == 1 ? "XP" : "SP", kGold, 1, true, 14);
        }
        ui::label(328, 396, 696, 422, "You got " + result.text + ".", ui::kTextBright, 1, true, 14);
    }
    const uint8_t index = std::min<uint8_t>(result.box, kBoxCount - 1);
    const uint32_t left = s.rewards ? s.rewards->boxes[index] : 0;
    const std::string caption = left != 0 ? eng::format("Open another (%d)", int(left)) : std::string("None left");
    // Usable only after a successful opening, with boxes left and the shake over, so a quick click
    // cannot skip the reveal. Without a rewards state the number left is taken as 0.
    if (ui::text_button(kRewardsOpenAnother, 332, 478, 502, 504, caption, result.ok && left != 0 && t > 0.9f)) {
        // Both are cleared before the request, so the old prize goes away and the next result
        // starts its own shake.
        s.box_result.reset();
        ui.box_anim_start = -1;
        s.open_box(result.box);
    }
    ui::tour_name("Box close");
    const bool closed = ui::sprite_button(kRewardsBoxClose, "close_1", 621, 470, 694, 511, true, nullptr);
    // Either way of closing clears the result; otherwise the window would be back on the next
    // frame.
    if (closed || !open) {
        s.box_result.reset();
        ui.box_anim_start = -1;
        if (closed) ui::close_window();
    }
    ui::end_window();
    return true;
}

}  // namespace lkv
