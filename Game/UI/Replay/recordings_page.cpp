// The recordings page: the merged list, the selected recording's details and memo, watching,
// deleting this PC's copy, asking the server again, and a download's progress.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "Engine/Core/strings.h"
#include "Game/Rules/modes.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/page.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Replay/replay_ids.h"
#include "Game/UI/Replay/replay_state.h"

namespace lkv {

namespace {

// Draws the recordings page and acts on its buttons within one pass per frame. recordings_page
// asks the server for its list, takes the merged rows, finds the selected one with picked_row, and
// hands it to details for the picture, the facts and the memo. The selection is stored in UiState
// as match id and row key, not as an index, so it survives a rebuilt or reordered list. Formatted
// cells and the picked row's texts are cached in ReplayState::Rows, which current_recordings
// empties when the rows change, so it has to run before the helpers that read them.
constexpr uint32_t kWon = 0xff5ad66e, kLost = 0xff5468ec;

const char* result_word(uint8_t outcome) {
    switch (outcome) {
        case 0: return "Lost";
        case 1: return "Won";
        case 2: return "Draw";
        default: return "-";
    }
}

uint32_t result_colour(uint8_t outcome) { return outcome == 1 ? kWon : outcome == 0 ? kLost : ui::kTextLabel; }

const char* mode_name(uint8_t mode) { return mode_info(mode).name; }

ui::ListCell cell(std::string text, uint32_t colour, int align) {
    ui::ListCell c;
    c.text = std::move(text);
    c.color = colour;
    c.align = align;
    return c;
}

const std::vector<ui::ListRow>& list_rows(App& app, const std::vector<RecordingRow>& rows) {
    ReplayState::Rows& cache = replay_state(app).rows;
    // An empty list means "not built yet": current_recordings clears it whenever it merges again.
    // Changing what a cell shows for another reason needs the list cleared as well.
    if (!cache.list.empty() || rows.empty()) return cache.list;
    cache.list.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const RecordingRow& r = rows[i];
        ui::ListRow row;
        // The key is the index into rows, which lets the page turn a pick straight back into its
        // recording.
        row.key = int(i);
        row.cells.reserve(6);
        row.cells.push_back(cell(std::to_string(r.match_id), ui::kTextDim, 1));
        row.cells.push_back(cell(recording_date_text(r.started), ui::kTextLabel, 1));
        row.cells.push_back(cell(mode_name(r.mode), ui::kTextBright, 0));
        row.cells.push_back(cell(std::to_string(r.players), ui::kTextLabel, 1));
        row.cells.push_back(cell(lobby_map_title(app, r.map), ui::kTextBright, 0));
        // The outcome is known only from the server's list, so a row found on this PC alone says
        // "Saved".
        if (r.on_server) row.cells.push_back(cell(result_word(r.outcome), result_colour(r.outcome), 1));
        else row.cells.push_back(cell("Saved", ui::kTextDim, 1));
        cache.list.push_back(std::move(row));
    }
    return cache.list;
}

// The picked row: the last of the match id's, or of those the one of the picked key (other
// servers' matches share ids); looked for again only when the rows or the pick changed.
int picked_row(App& app, const std::vector<RecordingRow>& rows) {
    const UiState& ui = *app.ui_state;
    ReplayState::Rows::Picked& p = replay_state(app).rows.picked;
    // A remembered index is good only for the same rows; the merge resets found, which forces a
    // new search. A result of -1 is remembered too.
    if (p.found && p.match == ui.selected_recording && p.key == ui.selected_recording_key) return p.index;
    int index = -1;
    // With rows "alpha#7" and "beta#7" and the pick "alpha#7", this loop ends on index 1 and the
    // next one corrects it to 0. If no row has that key, the id alone decides; if no row has the
    // id, index stays -1 and the second loop does not run.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].match_id == ui.selected_recording) index = int(i);
    }
    for (size_t i = 0; index >= 0 && i < rows.size(); ++i) {
        if (rows[i].match_id == ui.selected_recording && rows[i].key() == ui.selected_recording_key) {
            index = int(i);
            break;
        }
    }
    // The made flag starts false with both texts empty, so details prepares them anew for this
    // pick.
    p = {true, ui.selected_recording, ui.selected_recording_key, index, false, {}, {}};
    return index;
}

void button_caption(const ui::Page& page, int id, std::string_view text, bool enabled) {
    float l = 0, t = 0, r = 0, b = 0;
    // A page without a rectangle for this id gets no caption, rather than one at the zero
    // position.
    if (!page.rect_of(id, {}, l, t, r, b)) return;
    ui::label(l, t, r, b, text, enabled ? ui::kTextBright : ui::kTextDim, 1, true, 11);
}

void keep_memo(App& app, const std::string& key) {
    UiState& ui = *app.ui_state;
    RecordingCache& cache = recording_cache(app);
    // The cache is changed before the file is written. If the write fails, the memo still lives in
    // memory until the folder is read again. The key must come from memo_key, or the memo would
    // not be found after a reread.
    cache.memos[key] = clean_memo(ui.memo_text);
    if (!save_memos(app)) {
        // The editor stays open with the text, so nothing typed is lost.
        ui::notify(ui::Toast::error, "%s", "The memo could not be kept on this PC.");
        return;
    }
    ui.memo_editing = false;
}

std::string about_text(App& app, const RecordingRow& row) {
    std::string about = eng::format("Match #%u on %s\n%s\n%s", row.match_id, row.server.empty() ? "?" : row.server.c_str(),
                                    recording_date_text(row.started).c_str(), lobby_map_title(app, row.map).c_str());
    about += row.on_server ? "\nOn the server: kept" : "\nOn the server: no longer kept";
    // The size is shown in units of 1024 bytes: 153600 becomes "150 KB".
    if (!row.path.empty()) about += eng::format("\nOn this PC: kept, %.0f KB", double(row.bytes) / 1024.0);
    else about += "\nOn this PC: not yet (Play keeps it)";
    return about;
}

// The picked row's details, its about text and memo key made once for it.
void details(App& app, const ui::Page& page, const RecordingRow& row) {
    UiState& ui = *app.ui_state;
    ui::node_image(page, kRecordingsMap, app.ui_art.map_picture(row.map), true);
    ui::node_label(page, kRecordingsMode, mode_name(row.mode), ui::kTextBright);
    if (row.on_server) {
        std::string text = result_word(row.outcome);
        if (row.team == 0) text += "  (Red)";
        else if (row.team == 1) text += "  (Blue)";
        ui::node_label(page, kRecordingsResult, text, result_colour(row.outcome));
    } else {
        ui::node_label(page, kRecordingsResult, "-", ui::kTextDim);
    }
    char text[160];
    // Zero stands for a length that is not known, as for rows from this PC only. 125 seconds reads
    // "2m 05s".
    if (row.seconds == 0) std::snprintf(text, sizeof text, "-");
    else std::snprintf(text, sizeof text, "%um %02us", unsigned(row.seconds / 60), unsigned(row.seconds % 60));
    ui::node_label(page, kRecordingsLength, text, ui::kTextLabel);
    std::snprintf(text, sizeof text, "%u soldiers", unsigned(row.players));
    ui::node_label(page, kRecordingsSoldiers, text, ui::kTextLabel);
    ReplayState::Rows::Picked& picked = replay_state(app).rows.picked;
    // These strings are built once per pick, as this runs every frame. Whatever changes their
    // content must reset the pick, as a new merge does.
    if (!picked.made) {
        picked.about = about_text(app, row);
        picked.memo_key = memo_key(row.key());
        picked.made = true;
    }
    ui::node_text(page, kRecordingsAbout, picked.about, ui::kTextLabel);

    ui::label(710, 430, 900, 448, "Memo", 0xff60cef0, 0, false, 11);
    const std::string key = picked.memo_key;
    RecordingCache& cache = recording_cache(app);
    auto found = cache.memos.find(key);
    const std::string memo = found != cache.memos.end() ? found->second : std::string();
    bool keep = false;
    if (ui.memo_editing) {
        // The box can ask for the memo to be kept by its return value, just as the button below
        // does; both end in the single save at the end.
        keep = ui::edit_box(kRecordingsMemoBox, 703, 453, 977, 557, ui.memo_text, int(kMemoLength), "a note of your own on this match");
    } else if (memo.empty()) {
        ui::node_text(page, kRecordingsMemo, "(none)", ui::kTextDim);
    } else {
        ui::node_text(page, kRecordingsMemo, memo, ui::kTextBright);
    }
    // Taken before the button can change it, so the caption and the save follow the state the
    // player clicked on, and the click that opens the editor does not save.
    const bool editing = ui.memo_editing;
    if (ui::node_button(page, kRecordingsMemoEdit, true)) {
        if (editing) {
            keep = true;
        } else {
            // Editing starts from the stored memo; keeping it unchanged writes the same text back.
            ui.memo_text = memo;
            ui.memo_editing = true;
        }
    }
    button_caption(page, kRecordingsMemoEdit, editing ? "Keep the memo" : "Write a memo", true);
    if (keep && editing) keep_memo(app, key);
}

void download_progress(App& app, uint32_t match_id) {
    const ReplayDownload& d = app.session.replay_download;
    // No total is known until the server answers, and the check avoids dividing by zero then. The
    // clamp keeps the bar inside its 315 units: 250 of 1000 bytes gives 0.25, so the bar ends at
    // 760.75.
    const float fraction = d.total > 0 ? std::clamp(float(d.received) / float(d.total), 0.0f, 1.0f) : 0.0f;
    ui::fill(682, 672, 997, 680, 0xff121414);
    ui::fill(682, 672, 682 + 315 * fraction, 680, 0xff50d296);
    if (d.total > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "Downloading match %u: %.0f%%", match_id, double(fraction) * 100.0);
        ui::label(682, 650, 997, 670, text, ui::kTextLabel, 0, false, 11);
    } else {
        ui::label(682, 650, 997, 670, "Asking the server...", ui::kTextLabel, 0, false, 11);
    }
}

}  // namespace

void recordings_page(App& app) {
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    // Asked automatically once while recordings_asked stays set, and only when on a server.
    // Offline the page still lists this PC's copies.
    if (!ui.recordings_asked && s.state == Session::OnServer) {
        s.request_recording_list();
        ui.recordings_asked = true;
        // The folder is read again at this point as well, so files that changed since the last
        // listing show up.
        mark_recordings_stale(app);
    }
    read_ahead_pages(app);
    ui::Page& page = cached_sheet(app, "PageReplay");
    ui::begin_page("##page_replay");
    // The menu's choice is only noted here and carried out after end_page, so the screen does not
    // change while the page is being drawn.
    const int action = draw_menu_bar(app, 5);
    const int hidden[] = {26, 27, 28, 29, 30, 31, 35};
    page.draw(hidden);
    ui::label(36, 86, 664, 108,
              "The matches you played: the server keeps them a while, and this PC keeps what you play or record.", ui::kTextLabel,
              0, false, 11);

    // Comes after the stale mark above so that it takes effect in this frame. The marks made
    // further down leave these rows as they are until current_recordings is called again.
    const std::vector<RecordingRow>& rows = current_recordings(app);
    const int selected_index = picked_row(app, rows);
    const RecordingRow* selected = selected_index >= 0 ? &rows[size_t(selected_index)] : nullptr;

    const RecordingRequest& request = recording_request(app);
    const bool busy = request.pending;
    // The same test open_recording makes for local copies; here it also keeps a server copy from
    // being asked for during a match.
    const bool in_match = s.match_load.has_value() || app.screen == Screen::loading || app.screen == Screen::match ||
                          app.screen == Screen::result;

    static const std::string kTitles[] = {"No.", "Date", "Game", "Players", "Map", "Result"};
    const ui::ListPick pick = ui::node_listbox(page, kRecordingsList, list_rows(app, rows), selected_index, kTitles);
    if (pick.key >= 0 && size_t(pick.key) < rows.size()) {
        const RecordingRow& picked = rows[size_t(pick.key)];
        // Choosing another row closes the memo editor without saving, so text typed for one match
        // cannot be stored under another. A click on the row already selected leaves the editor
        // open.
        if (pick.clicked && pick.key != selected_index) {
            ui.selected_recording = picked.match_id;
            ui.selected_recording_key = picked.key();
            ui.memo_editing = false;
        }
        // The key goes along with the id because matches of different servers can share an id.
        if (pick.double_clicked && !in_match && !busy) open_recording(app, picked.match_id, picked.key());
    }
    if (app.autotest_on) {
        for (size_t i = 0; i < rows.size() && i < 20; ++i) {
            float l = 0, t = 0, r = 0, b = 0;
            if (page.rect_of(kRecordingsList, {}, l, t, r, b)) {
                // Centre of row i, below a 23-unit heading with rows 21 units high: row 0 lies at
                // t + 33.5 and row 2 at t + 75.5. These numbers must follow the list box's layout,
                // or the automatic test clicks the wrong row.
                const float y = t + 23 + 21.0f * float(i) + 10.5f;
                if (y >= b) continue;
                ui::tour_spot_page("recording row " + std::to_string(i), l + 4, y - 8, r - 30, y + 8);
                const std::string name = "recording:" + std::to_string(rows[i].match_id);
                // If two rows share a match id, the name stays with the first one, which is the
                // newer recording.
                if (!ui::tour_spot(name)) ui::tour_spot_page(name, l + 4, y - 8, r - 30, y + 8);
            }
        }
    }
    if (rows.empty()) {
        ui::label(30, 300, 669, 330,
                  s.replay_list_received ? "No recordings yet: finish a match and it is here." : "Asking the server...",
                  ui::kTextDim, 1, false, 12);
    }

    if (selected) {
        // The page's buttons may act below; the row's fields are copied first.
        const RecordingRow row = *selected;
        // There is one RecordingRequest for the whole App, so a pending one blocks watching until
        // it ends.
        const bool can_watch = !in_match && !busy;
        if (ui::node_button(page, kRecordingsWatch, can_watch)) open_recording(app, row.match_id, row.key());
        button_caption(page, kRecordingsWatch, in_match ? "Leave the match first" : "Watch it", can_watch);
        if (app.autotest_on) tour_spot_node(app, page, kRecordingsWatch, "Watch");
        // Needs a file on this PC, and waits for a pending request, whose arrival writes to the
        // same folder.
        const bool can_delete = !busy && !row.path.empty();
        if (ui::node_button(page, kRecordingsDelete, can_delete)) {
            std::error_code ec;
            // Only the recording file is concerned: its memo stays in "memos.cfg", and a match the
            // server lists keeps its row.
            std::filesystem::remove(row.path, ec);
            mark_recordings_stale(app);
            ui::notify(ui::Toast::info, "This PC's copy of match %u is deleted.", row.match_id);
        }
        button_caption(page, kRecordingsDelete, "Delete this PC's copy (the server keeps its own a while)", can_delete);
        details(app, page, row);
    } else {
        // With nothing selected the buttons are still drawn, disabled, so the page keeps its
        // shape.
        ui::node_button(page, kRecordingsWatch, false);
        button_caption(page, kRecordingsWatch, in_match ? "Leave the match first" : "Watch it", false);
        ui::node_button(page, kRecordingsDelete, false);
        button_caption(page, kRecordingsDelete, "Delete this PC's copy (the server keeps its own a while)", false);
    }
    // Refreshing reads both sources again: the server's list when it answers, and the folder at
    // the next listing.
    if (ui::node_button(page, kRecordingsRefresh, !busy)) {
        s.request_recording_list();
        mark_recordings_stale(app);
    }
    button_caption(page, kRecordingsRefresh, "Ask the server again", !busy);

    // The session's download may belong to someone else's request, so progress is shown only when
    // its match id is the one asked for here.
    if (busy && s.replay_download.active && s.replay_download.match_id == request.match_id)
        download_progress(app, request.match_id);

    if (ui::node_button(page, kRecordingsBack, true)) {
        ui.memo_editing = false;
        const Screen back = Screen(ui.shop_return);
        // Going back to the shop or to this page could trap the player between screens that return
        // to each other, so those two lead to the channels instead.
        app.go(back == Screen::shop || back == Screen::recordings ? Screen::channels : back);
    }
    button_caption(page, kRecordingsBack, "Back", true);
    draw_status_line(app, "Replay");
    ui::end_page();
    page_action(app, action);
}

}  // namespace lkv
