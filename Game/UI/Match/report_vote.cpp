// The report dialog, the kick-vote dialog and the vote banner, over whatever screen is up.
#include <string>

#include "Engine/Core/strings.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/ui_state.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/names.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Match/hud_art.h"
#include "Game/UI/Match/match_screens.h"
#include "Game/UI/Match/screen_logic.h"
#include "Game/World/Match/world_install.h"

namespace lkv {

namespace {

// The report and vote dialogs' widget ids: two drawn in one frame must not share one.
enum ReportVoteId : int {
    kReportPicks = 9660,
    kReportReasonFirst = 9670,  // one radio per reason
    kReportText = 9680,
    kReportSend = 9681,
    kReportCancel = 9682,
    kVotePicks = 9690,
    kVoteCall = 9691,
    kVoteCancel = 9692,
};

constexpr uint32_t kDialogGrey = 0xFF98A0A0;
// The banner spells these keys out as "F1" and "F2" in its own text, so a change here needs the
// same change in those two labels.
constexpr uint32_t kVoteYesKey = 0x70, kVoteNoKey = 0x71;

// Finds the row of a player whom a dialog remembers by id, since the list is rebuilt each time the
// dialog draws and a stored row number could go stale. An id of 0 means nobody is picked and, like
// an id no longer in the list, gives -1.
int pick_index(const std::vector<PlayerPick>& picks, uint32_t id) {
    if (id == 0) return -1;
    for (size_t i = 0; i < picks.size(); ++i)
        if (picks[i].id == id) return int(i);
    return -1;
}

// The dialog's button, and where the tour may click it.
bool dialog_button(int id, float l, float t, float r, float b, const char* text, bool enabled,
                   const char* hint = nullptr) {
    ui::tour_name(text);
    return ui::text_button(id, l, t, r, b, text, enabled, hint);
}

}  // namespace

// Builds the list from the room's seats or, outside a room, from the session's soldiers, and
// leaves the own id out of both. An empty reason makes an entry eligible; the vote dialog insists
// on that, while the report dialog takes any entry.
std::vector<PlayerPick> list_other_players(App& app) {
    const Session& s = app.session;
    std::vector<PlayerPick> out;
    // In a match, soldiers go by the names the kill feed and the score board give them (a bot's
    // seat name in the room is not its name in the match).
    const GameWorld* world = match_world(app);
    const auto name_of = [world](uint32_t id, const std::string& seat_name) {
        if (world) {
            if (auto it = world->soldiers.find(id); it != world->soldiers.end() && !it->second.name.empty())
                return it->second.name;
        }
        return seat_name;
    };
    if (s.room_state) {
        const proto::RoomState& room = *s.room_state;
        // The own seat is found in a pass of its own, because the team check below needs it for
        // seats that come before it too. It stays null when the room has no such seat, and then
        // nobody counts as the other side.
        const proto::RoomState::Seat* mine = nullptr;
        for (const proto::RoomState::Seat& seat : room.seats)
            if (seat.peer == s.own_id) mine = &seat;
        const bool team_mode = mode_info(room.settings.mode).team;
        for (const proto::RoomState::Seat& seat : room.seats) {
            if (seat.peer == s.own_id) continue;
            PlayerPick p;
            p.id = seat.peer;
            p.name = name_of(seat.peer, seat.code_name);
            // In a team mode with the own seat on team 0, a seat on team 1 gets "the other side"
            // and one on team 0 stays eligible. Without teams only observers are ruled out.
            if (seat.team == TeamObserver) p.reason = "observing";
            else if (team_mode && mine && seat.team != mine->team) p.reason = "the other side";
            p.eligible = p.reason.empty();
            out.push_back(std::move(p));
        }
        return out;
    }
    // Outside a room everyone is listed as not eligible, so a report can still be made but no vote
    // called.
    for (const auto& [id, user] : s.soldiers) {
        if (id == s.own_id) continue;
        out.push_back(PlayerPick{id, user.code_name, false, "not in your room"});
    }
    return out;
}

// Draws the dialog and acts on its clicks in the same call. The choices live in the UiState, so
// they last from frame to frame.
void report_modal(App& app) {
    UiState& ui = *app.ui_state;
    if (!ui::begin_window("Report", 262, 150, 762, 600, "REPORT A PLAYER", &ui.report_open)) {
        ui.report_open = false;
        return;
    }
    const std::vector<PlayerPick> picks = list_other_players(app);
    const int highlighted = pick_index(picks, ui.report_target);
    ui::label(278, 186, 678, 204, "Who", kDialogGrey, 0, false, 12);
    const int chosen = ui::row_list(kReportPicks, 278, 206, 492, 540, int(picks.size()), 24, highlighted,
                                    report_modal::pick_row{&picks});
    if (chosen >= 0 && size_t(chosen) < picks.size()) {
        // The name is stored with the id because the Report button looks only at the id: a player
        // who has since dropped out of the list can still be reported, with no row left to read
        // the name from.
        ui.report_target = picks[size_t(chosen)].id;
        ui.report_name = picks[size_t(chosen)].name;
    }
    if (picks.empty()) ui::label(278, 230, 492, 250, "Nobody else is here.", kDialogGrey, 1, false, 12);
    ui::label(508, 186, 908, 204, "Why", kDialogGrey, 0, false, 12);
    for (int i = 0; i < 6; ++i) {
        if (ui::radio(kReportReasonFirst + i, 508, 208 + 24.0f * float(i), report_reason_name(uint8_t(i)), ui.report_reason == i))
            ui.report_reason = i;
    }
    ui::label(508, 362, 908, 380, "What happened (optional)", kDialogGrey, 0, false, 12);
    ui::edit_box(kReportText, 508, 382, 746, 404, ui.report_text, 200, "a few words for staff", false, true, 0xAA000000u,
                 0xFFFFFFFFu);
    ui::wrapped_text(508, 412, 746, 452,
                     "Staff see the report and the match's recording. Reporting someone falsely is itself reported.",
                     kDialogGrey, 11);
    if (dialog_button(kReportSend, 526, 554, 636, 584, "Report", ui.report_target != 0,
                      ui.report_target != 0 ? nullptr : "Pick who.")) {
        // The report goes out before the fields below are cleared, as they are its arguments. The
        // clamp keeps the reason within the six radios, 0 to 5.
        app.session.report_player(ui.report_target, ui.report_name, uint8_t(std::clamp(ui.report_reason, 0, 5)),
                                  ui.report_text);
        ui.report_open = false;
        ui.report_text.clear();
        ui.report_target = 0;
        ui::close_window();
    }
    if (dialog_button(kReportCancel, 646, 554, 746, 584, "Cancel", true)) {
        // Cancel leaves the target, reason and text as they were; only a sent report clears the
        // target and the text.
        ui.report_open = false;
        ui::close_window();
    }
    ui::end_window();
}

void vote_call_modal(App& app) {
    UiState& ui = *app.ui_state;
    if (!ui::begin_window("VoteCall", 312, 170, 712, 580, "KICK A PLAYER", &ui.vote_call_open)) {
        ui.vote_call_open = false;
        return;
    }
    const std::vector<PlayerPick> picks = list_other_players(app);
    const int highlighted = pick_index(picks, ui.vote_target);
    // Judged afresh on each draw: a target who leaves, changes sides or starts observing turns the
    // button off, even though vote_target still holds the id.
    const bool may_call = highlighted >= 0 && picks[size_t(highlighted)].eligible;
    ui::label(328, 206, 728, 224, "Your side votes; a majority of it puts them out for 10 minutes.", kDialogGrey, 0, false,
              12);
    const int chosen = ui::row_list(kVotePicks, 328, 228, 696, 520, int(picks.size()), 26, highlighted,
                                    vote_call_modal::pick_row{&picks});
    // A click on a row that is not eligible is ignored, and the earlier choice stands.
    if (chosen >= 0 && size_t(chosen) < picks.size() && picks[size_t(chosen)].eligible)
        ui.vote_target = picks[size_t(chosen)].id;
    if (picks.empty()) ui::label(328, 260, 696, 280, "Nobody else is here.", kDialogGrey, 1, false, 12);
    if (dialog_button(kVoteCall, 476, 534, 586, 564, "Call the vote", may_call)) {
        app.session.call_vote(ui.vote_target);
        ui.vote_call_open = false;
        ui.vote_target = 0;
        ui::close_window();
    }
    if (dialog_button(kVoteCancel, 596, 534, 696, 564, "Cancel", true)) {
        ui.vote_call_open = false;
        ui::close_window();
    }
    ui::end_window();
}

// Shows a running vote with its count and keys, or a single line of text once it is no longer
// running. The view is held by reference, so the reset on expiry clears the session's own vote.
void draw_vote_banner(App& app) {
    VoteView& v = app.session.vote;
    if (!v.shown) return;
    if (match_hud::vote_expired(v, app.now)) {
        v = VoteView{};
        return;
    }
    const double age = app.now - v.set_at;
    const proto::VoteState& st = v.state;
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    const auto pal = [](int i) { return match_hud::palette_colour(i, 1); };
    ui::draw_panel(fg, 540, 92, 520, st.running ? 74 : 40, nullptr);
    if (!st.running) {
        ui::draw_text(fg, ui::font_semibold(), 15, 800, 103, pal(10), st.text, 1, true);
        return;
    }
    ui::draw_text(fg, ui::font_semibold(), 15, 554, 100, pal(10), "VOTE: remove " + st.target_name + " from the room?",
                  0, true);
    // The state holds the seconds left at the moment it was set, so the time since then is taken
    // off: 20 seconds at an age of 7 show as 13. The floor of 0 keeps a late banner from counting
    // below zero.
    const double left = std::max(0.0, double(match_hud::vote_seconds(st.seconds_left)) - age);
    ui::draw_text(fg, ui::font_regular(), 13, 554, 122, pal(13),
                  eng::format("Called by %s.  Yes %u, No %u (%u of %u needed).  %.0f s", st.caller_name.c_str(),
                              unsigned(st.yes), unsigned(st.no), unsigned(st.needed), unsigned(st.voters), left),
                  0, true);
    if (st.may_vote) {
        ui::draw_text(fg, ui::font_semibold(), 13, 554, 142, pal(11), "F1  Yes", 0, true);
        ui::draw_text(fg, ui::font_semibold(), 13, 650, 142, pal(15), "F2  No", 0, true);
        // The keys are read only while this player may vote. One frame sends at most one answer,
        // and Yes wins if both keys are pressed.
        const eng::Input& keys = app.window.input;
        if (keys.pressed(kVoteYesKey)) app.session.cast_vote(true);
        else if (keys.pressed(kVoteNoKey)) app.session.cast_vote(false);
    } else {
        const bool about_me = st.target == app.session.own_id;
        ui::draw_text(fg, ui::font_regular(), 13, 554, 142, pal(13), about_me ? "This vote is about you." : "You have voted.",
                      0, true);
    }
}

}  // namespace lkv
