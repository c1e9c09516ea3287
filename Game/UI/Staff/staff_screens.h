#pragma once
// Inside the staff layer: its App-lifetime state, the tab bodies and the small drawing helpers
// they share.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Engine/Core/strings.h"
#include "Game/Client/App/app.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Staff/staff.h"
#include "Game/UI/Staff/staff_logic.h"
#include "Game/UI/Staff/editors/editor_logic.h"

namespace lkv {

// Texts by row, each kept with the key it was made from.
template <class Key>
struct RowTextsBy {
    struct Row {
        bool made = false;
        Key key{};
        std::string text;
    };
    std::vector<Row> rows;
    template <class Make>
    const std::string& of(size_t row, const Key& key, Make&& make) {
        if (row >= rows.size()) rows.resize(row + 1);
        Row& r = rows[row];
        if (!r.made || r.key != key) {
            r.text = make();
            r.key = key;
            r.made = true;
        }
        return r.text;
    }
};
using RowTexts = RowTextsBy<uint64_t>;
// What a calendar row's second line is made from: its event's start, end and repeat.
using EventSpan = std::tuple<uint64_t, uint64_t, uint8_t>;

// What the panel keeps while the App lives: scratch lists reused from frame to frame.
struct StaffState final : ScreenLayerState {
    std::vector<int> shown_maps;  // the Games tab's shown rows, as indices into map_keys
    std::vector<std::string_view> sorted_keys, sorted_off;  // the Games tab's lookups, sorted
    // What the Games tab worked out for the copy, the server's state and the map list it saw
    // last: taken again only when one of them changed.
    struct GamesSums {
        bool valid = false;
        GamesConfig copy, server;
        size_t keys = 0;
        size_t on = 0;
        bool unchanged = true;
    } games_sums;
    // The editors' field focus and typed texts, one family for the calendar and rewards, one for
    // the shop.
    StaffFields fields;
    int prize_page = 0;  // the capsule or bag editor's page of prizes, when they do not fit
    // Texts the tabs show by row, each worked out again only when its row's key changed: the
    // Reports tab's dates (the local calendar asked once per time), the quest pool's and the
    // event's quests' hints.
    RowTexts report_dates, pool_hints, event_hints;
    // The calendar's rows' second lines, by the span each was made from.
    RowTextsBy<EventSpan> event_lines;
    // The Reports tab's rows' two lines with what they were made from, made again only when
    // that changed.
    struct ReportLines {
        bool made = false;
        std::string target_name, target, reporter;
        uint8_t reason = 0;
        std::string who, why;
    };
    std::vector<ReportLines> report_lines;
    // The Reports tab's picked row, looked for again only when the pick or that row's report
    // changed.
    struct PickedReport {
        uint32_t id = 0;
        int index = -1;
    } picked_report;
};

StaffState& staff_state(App& app);

// The panel's global role g: the larger of the account's and the Profile's.
int staff_global_role(const App& app);
// Picks a tab as the tab bar does: the current list, the editors' copies are taken anew.
void change_staff_tab(UiState& ui, int32_t tab);

// The tab bodies, each in the body rectangle.
void reports_tab(App& app, float x0, float y0, float x1, float y1);
void accounts_tab(App& app);
void recordings_tab(App& app, float x0, float y0, float x1, float y1);
void channels_tab(App& app, float x0, float y0, float x1, float y1);
void games_tab(App& app, float x0, float y0, float x1, float y1);
void servers_tab(App& app, float x0, float y0, float x1, float y1);
// The editors' tabs (Game/UI/Staff/editors).
void staff_events_tab(App& app, float x0, float y0, float x1, float y1);
void staff_rewards_tab(App& app, float x0, float y0, float x1, float y1);
void staff_shop_tab(App& app, float x0, float y0, float x1, float y1);

// The row callbacks' bodies: one row of each list in its rectangle.
void reports_tab_row(const std::vector<proto::StaffReport>& list, int index, float x0, float y0, float x1, float y1,
                     StaffState& state);
void recordings_tab_row(App& app, const std::vector<proto::StaffRecording>& list, int index, float x0, float y0,
                        float x1, float y1);
void channels_tab_row(const std::vector<proto::ChannelInfo>& list, int index, float x0, float y0, float x1, float y1);
void games_tab_row(App& app, const std::string& key, const GamesConfig& copy, float x0, float y0, float x1, float y1,
                   bool hovered);
void servers_tab_row(const std::vector<StaffServer>& list, int64_t service_now, int index, float x0, float y0,
                     float x1, float y1);

// A grey bold caption and a value of size 12 on one detail row.
void staff_row(float caption_x, float value_x, float right, float y, std::string_view caption, std::string_view value,
               uint32_t colour = kStaffWhite);
// A grey line centred in the rectangle.
void staff_centred(float x0, float y0, float x1, float y1, std::string_view text);

}  // namespace lkv
