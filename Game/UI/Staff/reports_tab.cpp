// The Reports tab: the reports this server keeps, one picked, its details and what to do with it.
#include "Game/Rules/names.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Staff/staff_ids.h"
#include "Game/UI/Staff/staff_screens.h"

namespace lkv {

namespace {

// Goes by the reporter's exact text; the list row and the details both use it to colour such
// reports amber.
bool filed_by_system(const proto::StaffReport& r) { return r.reporter == "System"; }

// Every value other than 0 and 1 reads as "Dismissed".
const char* report_state_name(uint8_t state) { return state == 0 ? "Open" : state == 1 ? "Actioned" : "Dismissed"; }

// Hands the formatting over as a callback, together with the row and the time it depends on. The
// list and the details go through the same store with the same row number.
const std::string& local_date_of(RowTexts& dates, size_t row, uint64_t seconds) {
    return dates.of(row, seconds, [seconds] { return staff_local_date(seconds); });
}

const StaffState::ReportLines& lines_of(std::vector<StaffState::ReportLines>& all, size_t row,
                                        const proto::StaffReport& r) {
    // The store grows to the highest row drawn and never shrinks here. Growing may move the
    // entries, so a returned reference holds only until a later call that grows it.
    if (row >= all.size()) all.resize(row + 1);
    StaffState::ReportLines& l = all[row];
    // The two texts are rebuilt only when a field they are made from differs; a field added to
    // them must join this test. The made flag covers a new entry, whose blank fields could equal
    // those of a report. For "Bob", "#42" the first text is "Bob  (#42)".
    if (!l.made || l.target_name != r.target_name || l.target != r.target || l.reporter != r.reporter ||
        l.reason != r.reason) {
        l.made = true;
        l.target_name = r.target_name;
        l.target = r.target;
        l.reporter = r.reporter;
        l.reason = r.reason;
        l.who = r.target_name + "  (" + r.target + ")";
        l.why = std::string(report_reason_name(r.reason)) + "  by " + r.reporter;
    }
    return l;
}

// The row of the last report of the picked id, -1 for none. The row found last time is taken
// while it still holds that id: the server sends each report once.
int picked_row(const std::vector<proto::StaffReport>& list, uint32_t id, StaffState::PickedReport& picked) {
    // The bounds are tested before the row is read. Both ids must match: the remembered one for
    // the same pick, the list's own because a new list may hold another report in that row.
    if (picked.index >= 0 && size_t(picked.index) < list.size() && picked.id == id && list[size_t(picked.index)].id == id)
        return picked.index;
    int found = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == id) found = int(i);
    }
    // A miss is stored as -1, which the test above does not accept, so an absent id is searched
    // for again on each call.
    picked = {id, found};
    return found;
}

}  // namespace

void reports_tab_row(const std::vector<proto::StaffReport>& list, int index, float x0, float y0, float x1, float y1,
                     StaffState& state) {
    if (index < 0 || size_t(index) >= list.size()) return;
    const proto::StaffReport& r = list[size_t(index)];
    const StaffState::ReportLines& lines = lines_of(state.report_lines, size_t(index), r);
    // An open report's name is white and a settled one's grey.
    ui::label(x0 + 6, y0 + 2, x1 - 6, y0 + 17, lines.who, r.state == 0 ? kStaffWhite : kStaffGrey, 0, true, 12);
    ui::label(x1 - 150, y0 + 2, x1 - 6, y0 + 17, local_date_of(state.report_dates, size_t(index), r.time), kStaffGrey, 2,
              false, 11);
    ui::label(x0 + 6, y0 + 17, x1 - 6, y1, lines.why, filed_by_system(r) ? kStaffAmber : kStaffGrey, 0, false, 11);
}

void reports_tab(App& app, float, float, float, float) {
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    if (!ui.staff_reports_asked) {
        s.staff_list_reports(ui.reports_open_only);
        ui.staff_reports_asked = true;
    }
    // The checkbox works on a copy, so a change can be told from the stored value. A change lowers
    // the flag, and the next frame asks with the new filter.
    bool open_only = ui.reports_open_only;
    ui::checkbox(kReportsOpenOnly, 108, 158, "Open reports only", &open_only);
    if (open_only != ui.reports_open_only) {
        ui.reports_open_only = open_only;
        ui.staff_reports_asked = false;
    }
    ui::tour_name("staff Refresh reports");
    if (ui::text_button(kReportsRefresh, 826, 155, 916, 177, "Refresh")) ui.staff_reports_asked = false;
    ui::tour_spot_page("staff report row 0", 110, 186, 400, 216);

    const std::vector<proto::StaffReport> none;
    const std::vector<proto::StaffReport>& list = s.staff_reports ? s.staff_reports->reports : none;
    StaffState& state = staff_state(app);
    RowTexts& dates = state.report_dates;
    int selected = picked_row(list, ui.selected_report, state.picked_report);
    const int clicked = ui::row_list(kReportsList, 108, 184, 530, 674, int(list.size()), 34, selected,
                                     [&list, &state](int i, float l, float t, float r, float b, bool, bool) {
                                         reports_tab_row(list, i, l, t, r, b, state);
                                     });
    if (clicked >= 0 && size_t(clicked) < list.size()) {
        ui.selected_report = list[size_t(clicked)].id;
        selected = clicked;
    }
    if (list.empty()) staff_centred(108, 218, 530, 238, s.staff_reports ? "No reports." : "Asking the server...");
    // Everything below needs a valid row, so without a pick the details and their buttons are left
    // out.
    if (selected < 0) {
        staff_centred(538, 218, 916, 238, "Pick a report.");
        return;
    }
    const proto::StaffReport r = list[size_t(selected)];  // a copy: the buttons below may change the list

    ui::bullet(538, 184, 916, eng::format("Report #%u", unsigned(r.id)));
    float y = 206;
    // Draws a caption and its value, then moves y down by 20. Six rows starting at 206 end at 326,
    // where the note's caption stands; another row would need the note and the buttons moved.
    const auto row = [&](const char* caption, const std::string& value, uint32_t colour = kStaffWhite) {
        staff_row(538, 628, 916, y, caption, value, colour);
        y += 20;
    };
    row("Soldier", r.target_name + " (" + r.target + ")");
    row("Reason", report_reason_name(r.reason));
    row("Reported by", r.reporter, filed_by_system(r) ? kStaffAmber : kStaffWhite);
    row("When", local_date_of(dates, size_t(selected), r.time));
    row("State", report_state_name(r.state), r.state == 0 ? kStaffGreen : kStaffGrey);
    row("Match", r.match != 0 ? eng::format("#%u (recorded)", unsigned(r.match)) : std::string("none kept"));
    ui::label(538, 326, 628, 344, "Note", kStaffGrey, 0, true, 12);
    ui::shade(538, 344, 916, 404);
    if (r.note.empty()) {
        staff_wrapped_text(544, 348, 910, "(none)", kStaffGrey, 3);
    } else {
        staff_wrapped_text(544, 348, 910, r.note, kStaffWhite, 3);
    }

    if (ui::text_button(kReportLookUp, 538, 416, 721, 442, "Look up the account")) {
        // Each scope finds in its own place: the service knows the soldier by his code name.
        ui.staff_tab = TabAccounts;
        // The previous account is dropped before the new search. Only the text shown in the search
        // box is cut to 24 bytes; the search itself gets the full name or id.
        if (ui.every_server && staff_global_role(app) != 0) {
            ui.account_search = r.target_name.substr(0, 24);
            s.staff_account.reset();
            s.global_staff_find(r.target_name);
        } else {
            ui.account_search = r.target.substr(0, 24);
            s.staff_card.reset();
            s.staff_find_account(r.target);
        }
    }
    if (ui::text_button(kReportWatch, 733, 416, 916, 442, "Watch the match", r.match != 0,
                        r.match != 0 ? nullptr : "The match was not recorded, or is no longer kept.")) {
        // The Recordings tab takes a finished download only when its match is both the selected
        // one and the one marked for watching, so both are set before the switch.
        ui.staff_selected_recording = r.match;
        ui.staff_watch_match = r.match;
        s.staff_request_replay(r.match);
        ui.staff_tab = TabRecordings;
    }
    const bool open = r.state == 0;
    ui::tour_name("staff Mark actioned");
    // Only an open report can be settled. This button sends 1 and Dismiss sends 2, and each lowers
    // the flag so the next frame fetches the list again.
    if (ui::text_button(kReportActioned, 538, 450, 721, 476, "Mark actioned", open)) {
        s.staff_resolve_report(r.id, 1);
        ui.staff_reports_asked = false;
    }
    if (ui::text_button(kReportDismiss, 733, 450, 916, 476, "Dismiss", open)) {
        s.staff_resolve_report(r.id, 2);
        ui.staff_reports_asked = false;
    }
}

}  // namespace lkv
