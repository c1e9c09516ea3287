// The Recordings tab: every recording the server keeps, one picked and watched.
#include "Game/Rules/modes.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Staff/staff_ids.h"
#include "Game/UI/Staff/staff_screens.h"

namespace lkv {

namespace {

// The layer is tested before the catalogue is asked for, so a row can also be drawn in an App
// whose lobby was never installed.
std::string recording_map_title(App& app, const std::string& key) {
    // The lobby layer keeps the map catalogue; without it (a bare App) a map is its key.
    if (!app.screens.layer_states[size_t(ScreenLayer::lobby)]) return key;
    return map_catalogue(app).map_title(key);
}

}  // namespace

// Draws a recording on two lines: match, mode and map, date, length and size above, the players'
// names and the report count below. The tab's rows are 36 units high, which leaves the second line
// y0 + 18 to y0 + 36.
void recordings_tab_row(App& app, const std::vector<proto::StaffRecording>& list, int index, float x0, float y0,
                        float x1, float y1) {
    if (index < 0 || size_t(index) >= list.size()) return;
    const proto::StaffRecording& r = list[size_t(index)];
    const float t = y0 + 2, b = y0 + 17;
    ui::label(x0 + 6, t, x0 + 80, b, eng::format("#%u", unsigned(r.match)), kStaffWhite, 0, true, 12);
    const std::string what = std::string(mode_info(r.mode).name) + " on " + recording_map_title(app, r.map);
    ui::label(x0 + 80, t, x0 + 360, b, what, kStaffWhite, 0, true, 12);
    ui::label(x0 + 360, t, x0 + 520, b, staff_local_date(r.started), kStaffGrey, 0, false, 11);
    ui::label(x0 + 520, t, x0 + 600, b, staff_match_length(r.seconds), kStaffGrey, 0, false, 11);
    if (r.live) {
        ui::label(x0 + 600, t, x1 - 6, b, "being played", kStaffGreen, 2, true, 11);
    } else {
        // A negative size counts as 0, so the label never shows a minus sign; 10,240 bytes read
        // "10 KB".
        const double kb = double(r.bytes < 0 ? 0 : r.bytes) / 1024.0;
        ui::label(x0 + 600, t, x1 - 6, b, eng::format("%.0f KB", kb), kStaffGrey, 2, true, 11);
    }
    ui::label(x0 + 6, y0 + 18, x1 - 120, y1, r.names, kStaffGrey, 0, false, 11);
    if (r.reports != 0) {
        ui::label(x1 - 120, y0 + 18, x1 - 6, y1,
                  eng::format("%u report%s", unsigned(r.reports), r.reports == 1 ? "" : "s"), kStaffAmber, 2, true,
                  11);
    }
}

// Runs once a frame: asks for the list if needed, draws it, then handles the picked recording's
// download. The order matters, as the status and the Watch button below use the pick a click has
// just made.
void recordings_tab(App& app, float, float, float, float) {
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    // The flag is raised with the request, so the list is asked for once and not on every frame.
    // Refresh lowers it again, and the next frame asks anew.
    if (!ui.staff_reports_asked) {
        s.staff_list_recordings();
        ui.staff_reports_asked = true;
    }
    ui::label(108, 158, 508, 176,
              "Every match this server played, newest first: what everyone was sent, seen from nobody's seat.",
              kStaffGrey, 0, true, 12);
    if (ui::text_button(kRecordingsRefresh, 826, 155, 916, 177, "Refresh")) ui.staff_reports_asked = false;

    const std::vector<proto::StaffRecording> none;
    const std::vector<proto::StaffRecording>& list = s.staff_recordings ? s.staff_recordings->recordings : none;
    // The pick is remembered by match number and not by row, so it survives a new list in another
    // order. It stays -1 when the match is not listed, which disables Watch.
    int selected = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].match == ui.staff_selected_recording) selected = int(i);
    }
    const int clicked = ui::row_list(kRecordingsList, 108, 184, 916, 634, int(list.size()), 36, selected,
                                     [&app, &list](int i, float l, float t, float r, float b, bool, bool) {
                                         recordings_tab_row(app, list, i, l, t, r, b);
                                     });
    if (clicked >= 0 && size_t(clicked) < list.size()) {
        ui.staff_selected_recording = list[size_t(clicked)].match;
        selected = clicked;
    }
    // No list at all means the server has not answered yet; an empty one is its answer.
    if (list.empty()) staff_centred(108, 228, 916, 248, s.staff_recordings ? "No recordings kept." : "Asking the server...");

    const ReplayDownload& d = s.replay_download;
    const bool shown = d.active && d.match_id == ui.staff_selected_recording;
    // Only a download the panel asked for itself is taken: one the player asked to keep stays his.
    const bool ours = shown && ui.staff_watch_match && *ui.staff_watch_match == d.match_id;
    std::string status;
    if (shown) {
        // An error goes before every other state. The total is tested before the division, since
        // it is 0 until the size is known; 50 of 200 bytes give "Downloading... 25%".
        if (!d.error.empty()) {
            status = d.error;
        } else if (d.complete) {
            status = "Downloaded.";
        } else if (d.total != 0) {
            status = eng::format("Downloading... %.0f%%", double(d.received) * 100.0 / double(d.total));
        } else {
            status = "Asking the server...";
        }
    }
    ui::label(108, 644, 776, 664, status, shown && !d.error.empty() ? kStaffRed : kStaffGrey, 0, false, 12);

    const bool in_match = app.screen == Screen::loading || app.screen == Screen::match || app.screen == Screen::result;
    // A failed or finished download does not count as under way, so Watch can be pressed again
    // after an error.
    const bool under_way = d.active && d.match_id == ui.staff_selected_recording && !d.complete && d.error.empty();
    const bool may_watch = selected >= 0 && !in_match && !under_way;
    if (ui::text_button(kRecordingsWatch, 786, 640, 916, 666, "Watch", may_watch, in_match ? "Leave the match first." : nullptr)) {
        // Marks the download as the panel's own. The test for that was made above, before this
        // click, so the mark counts from the next frame on.
        ui.staff_watch_match = ui.staff_selected_recording;
        s.staff_request_replay(ui.staff_selected_recording);
    }

    if (ours && d.complete && d.error.empty()) {
        // The bytes are moved out before the reset clears the download they belong to. After the
        // reset d, a reference to the same object, no longer describes the finished download, so
        // nothing below may read it.
        std::vector<uint8_t> bytes = std::move(s.replay_download.bytes);
        s.replay_download.reset();
        ui.staff_watch_match.reset();
        ui.staff_open = false;
        app.watch_recording(std::move(bytes));
    }
}

}  // namespace lkv
