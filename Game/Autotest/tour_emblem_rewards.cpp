// The tour of the emblem maker (drag, turn, undo, redo, a shape added, Confirm), the rewards
// window with a granted box opened in the Gift tab, and the staff panel's calendar and rewards.
#include <cmath>
#include <cstdlib>
#include <string>

#include "Engine/Core/log.h"
#include "Game/Autotest/tour.h"
#include "Game/Client/App/emblem_maker.h"
#include "Game/Proto/staff.h"
#include "Game/Rules/sprays.h"
#include "Game/UI/Staff/editors/editor_logic.h"

namespace lkv {

namespace {

// The tour's starting emblem, bottom first; the last layer is the snowflake it drags and turns.
EmblemLayer layer(uint8_t shape, uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t r, uint8_t g, uint8_t b,
                  uint8_t flags) {
    // Rotation starts at 0 for each layer, which the undo check at stage 305 relies on when it
    // expects the turn to go back to 0.
    EmblemLayer l;
    l.shape = shape;
    l.x = x;
    l.y = y;
    l.width = w;
    l.height = h;
    l.rotation = 0;
    l.red = r;
    l.green = g;
    l.blue = b;
    l.alpha = 255;
    l.flags = flags;
    return l;
}

// Four layers, so the snowflake is index 3. Its centre of 100, 84 is the press point of the first
// drag, and the count of four plus one added later is what stage 309 looks for.
std::vector<EmblemLayer> starting_layers() {
    return {layer(23, 100, 100, 186, 190, 26, 44, 96, 0), layer(23, 100, 100, 168, 172, 224, 196, 110, 5),
            layer(20, 100, 150, 90, 40, 224, 196, 110, 0), layer(24, 100, 84, 80, 80, 255, 255, 255, 4)};
}

// The drags, as fractions of the canvas: press and release points.
struct Drag {
    float from_x, from_y, to_x, to_y;
};
constexpr Drag kMove{0.5f, 0.42f, 0.65f, 0.42f};
// Relies on the move having landed. From the new centre at 130, 84 the press point, 130, 28, lies
// straight above and the release point, 190, 84, straight to the right, which makes a turn of 90
// degrees.
constexpr Drag kTurn{0.65f, 0.14f, 0.95f, 0.42f};

// The maker's Confirm button.
constexpr float kConfirmX = 768, kConfirmY = 646;
// The calendar theme the staff pictures show (event_theme_name).
constexpr uint8_t kChristmasTheme = 1;

// The canvas array holds left, top, right and bottom in pixels, so the drags follow the canvas
// wherever the maker has drawn it.
void point_on_canvas(const TourCall& c, float fx, float fy) {
    const float* k = c.ui().emblem.canvas;
    c.point_at_pixels(k[0] + fx * (k[2] - k[0]), k[1] + fy * (k[3] - k[1]));
}

// The pointer leads into the layer list and holds just until the list changes. The last layer is
// the snowflake until stage 307 adds a shape on top.
const EmblemLayer* last_layer(const TourCall& c) {
    const auto& layers = c.ui().emblem.mark.layers;
    return layers.empty() ? nullptr : &layers.back();
}

// Carries on a drag whose button was pressed by the stage before: it glides the pointer, releases
// the button, then compares the layer with the wanted place or angle.
void drag_stage(const TourCall& c, const Drag& d, bool move) {
    // The pointer reaches its end at 0.5 s and rests there until the release after 0.7 s. At 0.25
    // s the factor is 0.5, so the move is at x 0.575.
    const float k = float(std::clamp(2 * c.t, 0.0, 1.0));
    point_on_canvas(c, d.from_x + (d.to_x - d.from_x) * k, d.from_y + (d.to_y - d.from_y) * k);
    if (!(c.t > 0.7)) return;
    c.mouse(false);
    const EmblemLayer* l = last_layer(c);
    // With no layer the values become -1, which is outside both tolerances, so the check fails
    // instead of reading through null.
    const int x = l ? l->x : -1, y = l ? l->y : -1, rotation = l ? l->rotation : -1;
    if (move) {
        c.say(eng::log::info, "emblem: dragged the snowflake to %d, %d (wanted 130, 84)%s", x, y,
              mark(std::abs(x - 130) <= 2 && std::abs(y - 84) <= 2));
    } else {
        c.say(eng::log::info, "emblem: turned the snowflake to %d degrees (wanted 90)%s", rotation,
              mark(std::abs(rotation - 90) <= 3));
    }
    c.enter(c.stage + 1);
}

// Ctrl+Z (305) and Ctrl+Y (306).
void history_key(const TourCall& c) {
    const bool undo = c.stage == 305;
    const char letter = undo ? 'Z' : 'Y';
    // The order of the test matters: window() marks its slot as used when it returns true, so it
    // is asked last, once the other condition holds.
    if (!c.ctrl_seen() && c.window(0, 0.2, 0.3)) {
        c.ctrl(true);
        c.letter(letter, true);
    }
    // Waits for Ctrl to be seen, so a slow frame cannot release the keys before the shortcut was
    // noticed. The end of 1e9 means that no late message is logged.
    if (c.t > 0.4 && c.ctrl_seen() && c.window(1, 0.4, 1e9)) {
        c.letter(letter, false);
        c.ctrl(false);
    }
    if (!(c.t > 0.7)) return;
    const EmblemLayer* l = last_layer(c);
    const int x = l ? l->x : -1, y = l ? l->y : -1, rotation = l ? l->rotation : -1;
    // Undo should take back the turn alone: rotation returns to 0 while x stays at 130 from the
    // earlier move. Redo brings back 90.
    const int wanted = undo ? 0 : 90;
    c.say(eng::log::info, "emblem: %s: the snowflake is at %d, %d turned %d (wanted %d)%s", undo ? "Ctrl+Z" : "Ctrl+Y", x, y,
          rotation, wanted, mark(x == 130 && std::abs(rotation - wanted) <= 3));
    c.enter(c.stage + 1);
}

// Makes the emblem by pointer and keyboard from stage 300 to 309, then goes on to the rewards at
// 320. Without a clan, or without the server's answer, it skips to stage 37.
void emblem_stages(const TourCall& c) {
    App& app = c.app;
    UiState& ui = c.ui();
    Session& s = c.session();
    EmblemMaker& maker = ui.emblem;
    const bool in_clan = s.clan && s.clan->member;
    switch (c.stage) {
    case 300:
        if (c.t > 0.4 && in_clan) {
            EmblemMaker::load(app, s.clan->mark, 1);
            // Replaced after the load, which brings in the clan's own mark. Index 3 selects the
            // snowflake, the layer that the drags act on.
            maker.mark.layers = starting_layers();
            maker.selected = 3;
            c.enter(301);
        } else if (c.t > 4) {
            c.say(eng::log::error, "emblem: no clan to make one for%s", kFailMark);
            c.enter(37);
        }
        return;
    case 301:
    case 303: {
        if (!maker.open) return;
        const Drag& d = c.stage == 301 ? kMove : kTurn;
        // The pointer rests on the press point before the button goes down: from 0.8 to 1.0 s at
        // stage 301, and for the first 0.2 s at stage 303.
        if (c.stage == 303 || c.t > 0.8) point_on_canvas(c, d.from_x, d.from_y);
        if (c.t > (c.stage == 301 ? 1.0 : 0.2)) {
            if (c.stage == 301) c.shot("06l_emblem_maker");
            c.mouse(true);
            c.enter(c.stage + 1);
        }
        return;
    }
    case 302:
    case 304:
        if (maker.open) drag_stage(c, c.stage == 302 ? kMove : kTurn, c.stage == 302);
        return;
    case 305:
    case 306: history_key(c); return;
    case 307:
        if (!(c.t > 0.3)) return;
        maker.tab = 1;
        // Added to the list directly, not through the maker's controls. It is the fifth layer, and
        // the index set below selects it.
        maker.mark.layers.push_back(layer(30, 66, 92, 58, 58, 236, 236, 230, 0));
        maker.selected = int32_t(maker.mark.layers.size()) - 1;
        c.enter(308);
        return;
    case 308:
        // Pointed at again on each frame, so the pointer is on the button for the press at 0.5 s
        // as well as the release after 0.7 s.
        c.point_at(kConfirmX, kConfirmY);
        if (c.window(0, 0.5, 0.6)) {
            c.shot("06m_emblem_made");
            c.mouse(true);
        }
        if (c.t > 0.7 && maker.open && c.window(1, 0.7, 1e9)) c.mouse(false);
        if (c.t > 0.9 && !maker.open) {
            c.enter(309);
        } else if (c.t > 3) {
            c.say(eng::log::error, "emblem: Confirm did not close the maker%s", kFailMark);
            // The button is let go and the maker closed by hand, so that a failed Confirm does not
            // carry over into the later stages.
            c.mouse(false);
            maker.open = false;
            c.enter(309);
        }
        return;
    case 309:
        // The four starting layers and the added one make five. The count is read from the
        // session's clan, not from the maker, so it shows what came back.
        if (c.t > 0.8 && s.clan && s.clan->mark.layers.size() == 5) {
            c.shot("06n_clan_emblem");
            c.say(eng::log::info, "emblem: the clan wears its own emblem (%zu shapes)", s.clan->mark.layers.size());
            // The pointer would otherwise stay over the spot of the Confirm button during the
            // rewards pictures.
            c.pointer_off();
            c.enter(320);
        } else if (c.t > 4) {
            c.say(eng::log::error, "emblem: the server never sent the new emblem back%s", kFailMark);
            c.enter(37);
        }
        return;
    default: return;
    }
}

uint32_t boxes_waiting(const RewardsState& r) {
    uint32_t n = 0;
    for (const uint16_t b : r.boxes) n += b;
    return n;
}

// The calendar's last Christmas event picked for the next picture; a calendar without one (a
// fresh service) gets one from the Christmas template, as the tab's "New event" makes it.
void christmas_event(const TourCall& c, UiState::RewardsEditState& edit) {
    if (!edit.present) {
        c.say(eng::log::error, "rewards: the events calendar never came%s", kFailMark);
        return;
    }
    // A reference, so it sees an event that new_event adds, while listed keeps the count from
    // before. With 3 listed, a pick at index 3 is therefore a new one and a pick at 1 an old one.
    const auto& events = edit.copy.events;
    const size_t listed = events.size();
    // Searches from the end and gives the highest matching index, or -1. It is called again after
    // new_event, because the first result no longer describes the list.
    const auto last = [&] {
        for (size_t i = events.size(); i-- > 0;)
            if (events[i].theme == kChristmasTheme) return int32_t(i);
        return int32_t(-1);
    };
    int32_t picked = last();
    if (picked < 0) {
        edit.template_theme = kChristmasTheme;
        // If no event could be made, picked stays -1, the selection is left alone, and the log
        // text below carries the failure mark.
        if (new_event(edit, staff_service_now(c.session(), c.app.now))) picked = last();
    }
    if (picked >= 0) edit.selected_event = picked;
    c.say(eng::log::info, "rewards: the calendar lists %zu events; a Christmas one %s", listed,
          picked < 0 ? "NOT there  <-- FAILED" : size_t(picked) < listed ? "picked" : "made from its template");
}

// Each stage pictures what the one before selected and then selects the next view, which gives the
// panel 0.6 s to show it.
void staff_calendar(const TourCall& c, UiState& ui) {
    UiState::RewardsEditState& edit = ui.rewards_edit;
    switch (c.stage) {
    case 329:
        if (!(c.t > 1.2)) return;
        c.shot("06w_staff_events");
        christmas_event(c, edit);
        c.enter(330);
        return;
    case 330:
        if (!(c.t > 0.6)) return;
        c.shot("06x_staff_event_christmas");
        ui.staff_tab = 4;
        edit.selected_box = 3;
        edit.rewards_page = 0;
        c.enter(331);
        return;
    case 331:
        if (!(c.t > 0.6)) return;
        c.shot("06y_staff_rewards_boxes");
        edit.rewards_page = 3;
        c.enter(332);
        return;
    default: return;
    }
}

// Runs from stage 320 to 332 and then to 37. A wait that runs out goes on to the next stage
// instead of ending the run, so one missing answer costs its own pictures and not the rest.
void rewards_stages(const TourCall& c) {
    App& app = c.app;
    UiState& ui = c.ui();
    Session& s = c.session();
    TourRun& run = c.run;
    switch (c.stage) {
    case 320:
        if (!(c.t > 0.3)) return;
        ui.clans_open = false;
        app.open_rewards(0);
        c.enter(321);
        return;
    case 321:
        if (c.t > 0.8 && s.rewards) {
            const RewardsState& r = *s.rewards;
            c.shot("06p_rewards_today");
            c.say(eng::log::info, "rewards: %zu quests, week day %u, %s today, %u minutes, %zu events listed", r.quests.size(),
                  unsigned(r.week_at), r.signed_today ? "signed in" : "not signed in", unsigned(r.minutes), r.events.size());
            // Claimed just when today's is still open, so a second run on the same day passes
            // stage 322 without claiming again.
            if (!r.signed_today) s.claim_reward(proto::ClaimSignIn, 0);
            c.enter(322);
        } else if (c.t > 5) {
            c.say(eng::log::error, "rewards: the server sent no rewards%s", kFailMark);
            c.enter(322);
        }
        return;
    case 322:
        if (!(c.t > 1.0)) return;
        c.shot("06q_rewards_collected");
        c.say(eng::log::info, "rewards: signed in today: %s", s.rewards && s.rewards->signed_today ? "yes" : "NO  <-- FAILED");
        ui.rewards_tab = 1;
        c.enter(323);
        return;
    case 323:
        if (!(c.t > 0.7)) return;
        c.shot("06r_rewards_quests");
        ui.rewards_tab = 2;
        c.enter(324);
        return;
    case 324: {
        if (!(c.t > 0.7)) return;
        c.shot("06s_rewards_events");
        ui.rewards_open = false;
        const std::string account = std::to_string(s.web.account_id);
        // Grants the tour's own account two boxes of one kind and one of another, three in all,
        // which satisfies the test for more than one at stage 325.
        s.global_staff_edit(account, proto::FieldGrantBox, 2, "duffle_c");
        s.global_staff_edit(account, proto::FieldGrantBox, 1, "gift");
        c.enter(325);
        return;
    }
    case 325:
        // Cleared on the stage's first frame, so the rewards are asked for once more per visit,
        // after 1.5 s, if the boxes have not shown up by then.
        if (c.fresh) run.rewards_asked_again = false;
        if (c.t > 1.5 && !run.rewards_asked_again) {
            s.request_rewards();
            run.rewards_asked_again = true;
        }
        if (c.t > 1.0 && s.rewards && boxes_waiting(*s.rewards) > 1) {
            // Remembered before the move to the shop, because stage 328 goes back to this screen.
            run.box_return = app.screen;
            ui.shop_return = int32_t(app.screen);
            ui.shop_page = 2;
            ui.inventory_tab = 3;
            ui.picked_gift = 2;
            app.go(Screen::shop);
            c.enter(326);
        } else if (c.t > 10) {
            c.say(eng::log::error, "rewards: the granted boxes never arrived%s", kFailMark);
            c.enter(326);
        }
        return;
    case 326:
        if (!(c.t > 1.0)) return;
        c.shot("06t_gift_tab");
        // Cleared before the box is opened, so stages 327 and 328 time this opening and not an
        // earlier one.
        ui.box_anim_start = -1;
        s.open_box(2);
        c.enter(327);
        return;
    case 327: {
        // Stays at -1 until the animation has started, which keeps the test below from passing on
        // the result alone.
        const double since = ui.box_anim_start > 0 ? app.now - ui.box_anim_start : -1;
        if (s.box_result && since >= 0.45) {
            if (since > 0.8) c.say(eng::log::info, "rewards: the box's 0.45-0.8 s window came at %.2f s", since);
            c.shot("06u_box_opening");
            c.enter(328);
        } else if (c.t > 5) {
            c.say(eng::log::error, "rewards: the box never opened%s", kFailMark);
            c.enter(328);
        }
        return;
    }
    case 328: {
        const double since = ui.box_anim_start > 0 ? app.now - ui.box_anim_start : -1;
        // Measured from the same animation start as stage 327, so this picture comes 1.8 s into
        // the opening and not 1.8 s into the stage.
        if (s.box_result && since >= 1.8) {
            c.shot("06v_box_opened");
            c.say(eng::log::info, "rewards: a %s held %s", box_info(s.box_result->box).name, s.box_result->text.c_str());
            // Dropped after the log line has read it, so that a later opening cannot be mistaken
            // for done.
            s.box_result.reset();
            ui.box_anim_start = -1;
            app.go(run.box_return);
            ui.staff_open = true;
            ui.staff_tab = 3;
            ui.rewards_edit.requested = false;  // the calendar asks for the configuration again
            c.enter(329);
        } else if (c.t > 5) {
            s.box_result.reset();
            c.enter(329);
        }
        return;
    }
    case 329:
    case 330:
    case 331: staff_calendar(c, ui); return;
    case 332:
        if (!(c.t > 0.6)) return;
        c.shot("06z_staff_rewards_quests");
        ui.staff_open = false;
        // Stage 320 closed the clans window for the rewards; it is opened again before the tour
        // returns to stage 37.
        ui.clans_open = true;
        c.enter(37);
        return;
    default: return;
    }
}

}  // namespace

// Claims 300 to 309 and 320 to 332. Numbers between the two ranges give false, like those outside,
// and fall through to the next group.
bool emblem_rewards_stages(const TourCall& c) {
    if (c.stage >= 300 && c.stage <= 309) {
        emblem_stages(c);
        return true;
    }
    if (c.stage >= 320 && c.stage <= 332) {
        rewards_stages(c);
        return true;
    }
    return false;
}

}  // namespace lkv
