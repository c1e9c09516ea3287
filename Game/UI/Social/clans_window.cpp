// The CLANS window: the clan page for a member; for anyone else joining a clan from the directory
// or founding one with a Stonewatch mark or a self-made emblem. The clan directory's list.
#include <imgui.h>

#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Client/App/app.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Social/clan_logic.h"
#include "Game/UI/Social/clan_look.h"
#include "Game/UI/Social/clan_screens.h"
#include "Game/UI/Social/social.h"
#include "Game/UI/Social/social_ids.h"

namespace lkv {
namespace {

// Runs the clans window each frame and chooses its content from session.clan: a waiting text until
// it arrives, the clan page for a member, otherwise the join and found tabs. ClansList draws the
// directory for both the join tab and the clan page; it also sends the repeated requests for it
// and keeps row texts and the picked row between frames when the social layer is installed.
// ui.clan_tab is shared by members (0 to 3) and everyone else (3 and 4), so the window corrects it
// whenever membership changes. The founding form edits ui.found_mark in place.
constexpr const char* kPieceNames[3] = {"Background", "Frame", "Symbol"};

int piece_number(const Emblem& mark, int piece) { return piece == 0 ? mark.background : piece == 1 ? mark.frame : mark.symbol; }
void set_piece(Emblem& mark, int piece, int number) {
    // Clamped before narrowing: 300 becomes 255, where a bare cast would wrap it to 44.
    const uint8_t n = uint8_t(std::clamp(number, 0, 255));
    if (piece == 0) mark.background = n;
    if (piece == 1) mark.frame = n;
    if (piece == 2) mark.symbol = n;
}

// The row of the last clan of the picked name (none for no pick). The row found last time is
// taken while it still holds that name: the directory lists each clan once.
int picked_row(const std::vector<proto::ClanListing>& list, const std::string& name, ClanDirectoryTexts* texts) {
    if (name.empty()) return -1;
    // The remembered index may come from an earlier, longer list, so it is checked against the
    // size before the row's name is read. Both name tests are needed: one catches a new pick, the
    // other a list whose rows have moved.
    if (texts && texts->picked >= 0 && size_t(texts->picked) < list.size() && texts->picked_name == name &&
        list[size_t(texts->picked)].name == name) {
        return texts->picked;
    }
    // The scan does not stop at the first match, so the last one wins. A miss is stored as -1,
    // which the shortcut above rejects, so a name that is not listed is searched for again each
    // frame.
    int found = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == name) found = int(i);
    }
    if (texts) {
        texts->picked_name = name;
        texts->picked = found;
    }
    return found;
}

void join_tab(App& app) {
    UiState& ui = *app.ui_state;
    // Copied, not referenced: the text is still needed for the join button after the take-back
    // call, which goes through the session that holds the clan.
    const std::string applied = app.session.clan ? app.session.clan->applied : std::string();
    float top = 164;
    if (!applied.empty()) {
        ui::shade(160, 164, 864, 192);
        ui::label(170, 164, 744, 192,
                  "You asked to join " + applied + ". Its officers will answer; you may wait, or take it back.", clan_look::kGold,
                  0, false, 12);
        if (ui::text_button(kClanTakeBack, 752, 167, 861, 189, "Take it back", true, "Withdraw your application")) {
            app.session.clan_member_action(proto::ClanCancelApply, "", "");
        }
        // The application strip pushes the directory down: its heading moves from 164 to 200 and
        // its list from 186 to 222, while the bottom stays at 576, so only the list gets shorter.
        top = 200;
    }
    const size_t clans = app.session.clan_list ? app.session.clan_list->size() : 0;
    ui::bullet(160, top, 864, eng::format("CLANS  %zu", clans));
    const std::optional<proto::ClanListing> picked = clans_list(app, top + 22, 576);
    std::string line = "Pick a clan. An open clan takes you at once; a closed one's officers answer your application.";
    if (picked) {
        line = picked->open ? picked->name + " is open: join, and you are in at once, as a Recruit."
                            : picked->name +
                                  " is closed: apply, and its Lieutenants, Co-Owners or Owner answer. You are told when they do.";
    }
    ui::wrapped_text(160, 582, 864, 616, line, clan_look::kDim, 11);
    // join_button gets a null pointer when nothing is picked, and the clan already applied to, so
    // its label, state and hint cover those cases as well.
    const clan::JoinButton join = clan::join_button(picked ? &*picked : nullptr, applied);
    // picked is tested after the click because the handler reads its name.
    if (ui::text_button(kClanJoin, 160, 634, 290, 658, join.label, join.enabled, join.hint) && picked) {
        app.session.clan_member_action(proto::ClanApply, "", picked->name);
    }
    if (ui::text_button(kClanRefresh, 296, 634, 396, 658, "Refresh", true, "Ask the server for the list again")) {
        // This only makes the directory overdue: even at a time of 0 the difference is 100, above
        // the limit of 5. The list was already drawn in this frame, so the request goes out when
        // it is next drawn.
        ui.browsed_at = -100;
    }
    if (ui::sprite_button(kClansClose, "close_1", 791, 626, 864, 667, true, nullptr, 3)) {
        ui.clans_open = false;
        ui::close_window();
    }
}

// The order of the steps matters: the buttons that change the mark come before the panel that
// depends on it, and closing the window for the emblem maker waits until the form has been drawn.
void found_tab(App& app) {
    UiState& ui = *app.ui_state;
    Emblem& mark = ui.found_mark;
    ui::bullet(160, 160, 306, "MARK");
    ui::shade(160, 180, 306, 326);
    draw_clan_mark(app, mark, 169, 189, 297, 317);
    for (int piece = 0; piece < 3; ++piece) {
        const float y = 338 + 24 * float(piece);
        if (ui::radio(kFoundPieceFirst + piece, 160, y, kPieceNames[piece], ui.found_piece == piece)) ui.found_piece = piece;
        const int n = piece_number(mark, piece);
        ui::label(252, y, 306, y + 18, n == 0 ? std::string("none") : eng::format("%d/%d", n, app.clan_marks.count(piece)),
                  clan_look::kDim, 2, false, 11);
    }
    if (ui::text_button(kFoundSurprise, 160, 416, 306, 438, "Surprise me", true, nullptr)) {
        // One clock value, scrambled by a multiplication that wraps at 32 bits, supplies all three
        // picks. Dividing by 256 and by 65536 makes each pick start from different bits, so the
        // pieces do not move in step.
        const uint32_t h = clock_millis(app.now) * 0x9E3779B1u;
        const int backgrounds = app.clan_marks.count(0), frames = app.clan_marks.count(1),
                  symbols = app.clan_marks.count(2);
        // Backgrounds and symbols are numbered from 1, hence the + 1: with 10 pictures a remainder
        // of 9 gives number 10. The max keeps the divisor from being zero when there are none.
        mark.background = uint8_t(h % uint32_t(std::max(backgrounds, 1)) + 1);
        // Frames may come out as 0, "none": with 5 frames the remainder runs from 0 to 5.
        mark.frame = uint8_t((h / 256) % uint32_t(frames + 1));
        mark.symbol = uint8_t((h / 65536) % uint32_t(std::max(symbols, 1)) + 1);
        // Any layers left in place would hide the new pieces, since draw_clan_mark prefers shapes
        // to pictures.
        mark.layers.clear();
    }
    // Read after the surprise button, so that a click there shows the picture grid in the same
    // frame.
    const bool own = !mark.layers.empty();
    if (ui::text_button(kFoundOwnEmblem, 326, 416, 526, 438, own ? "Change your own emblem" : "Make your own emblem", true,
                        "The emblem maker: shapes you place, size, turn and colour yourself")) {
        EmblemMaker::load(app, mark, 0);
    }
    if (own) {
        if (ui::text_button(kFoundGameEmblem, 534, 416, 864, 438, "Use Stonewatch's", true,
                            "Back to the pieces of Stonewatch's own mark builder")) {
            // Only the shapes go. The background, frame and symbol numbers are untouched, so the
            // pieces chosen earlier come back.
            mark.layers.clear();
        }
        ui::bullet(326, 160, 864, "YOUR OWN EMBLEM");
        ui::shade(326, 180, 864, 410);
        ui::label(326, 276, 864, 296,
                  eng::format("Made of %zu shape%s.", mark.layers.size(), mark.layers.size() == 1 ? "" : "s"), clan_look::kText, 1,
                  false, 12);
        ui::label(326, 298, 864, 316, "It is the clan's mark everywhere a mark is shown.", clan_look::kDim, 1, false, 11);
    } else {
        // The clamp keeps the index within kPieceNames.
        const int piece = std::clamp(ui.found_piece, 0, 2);
        const int count = app.clan_marks.count(piece);
        ui::bullet(326, 160, 864, eng::format("%s  (%d)", kPieceNames[piece], count));
        if (count > 0) {
            // A background is required, so its grid has no "none" cell and is shifted by one: with
            // 12 pictures, cell 0 is number 1 and cell 11 is number 12. Frames and symbols get one
            // extra cell, 13 in all, where the cell and the number are equal and cell 0 is "none".
            const int cells = piece == 0 ? count : count + 1;
            // A background number of 0 gives -1 here, so no tile is marked as current.
            const int current = piece == 0 ? mark.background - 1 : piece_number(mark, piece);
            const int picked = ui::tiles(kFoundPieceTilesFirst + piece, 326, 180, 864, 410, cells, 44, current,
                                         [&app, piece](int i, float l, float t, float r, float b) {
                                             found_clan::row(app, piece, piece == 0 ? i + 1 : i, l, t, r, b);
                                         });
            if (picked >= 0 && picked < cells) set_piece(mark, piece, piece == 0 ? picked + 1 : picked);
        } else {
            ui::shade(326, 180, 864, 410);
            ui::label(342, 276, 848, 300, "Click 'Make your own emblem' below to design a custom clan badge!", clan_look::kDim, 1,
                      false, 12);
        }
    }
    ui::bullet(160, 452, 864, "CLAN");
    ui::label(160, 472, 252, 491, "Clan name", clan_look::kLabel, 0, false, 12);
    ui::label(160, 496, 252, 515, "Notice", clan_look::kLabel, 0, false, 12);
    const bool entered = ui::edit_box(kFoundName, 252, 472, 864, 491, ui.found_name, 12, "2 to 12 letters, digits, spaces");
    ui::edit_box(kFoundNotice, 252, 496, 864, 515, ui.found_notice, 80, "a line for the members (optional)");
    // Checked every frame against the text as it stands, so the reason or the founding note below
    // follows the typing. The name sent is check.name, not the raw text of the box.
    const clan::NameCheck check = clan::check_clan_name(ui.found_name);
    if (!check.reason.empty()) {
        ui::label(160, 522, 864, 540, check.reason, clan_look::kOrange, 0, false, 11);
    } else {
        ui::label(160, 522, 864, 540,
                  "You become the clan's Owner. It is founded closed (soldiers apply); you can open it. Its name is kept "
                  "for good.",
                  clan_look::kDim, 0, false, 11);
    }
    const bool found = ui::sprite_button(kFoundConfirm, "confirm_1", 434, 626, 507, 667, check.ok, "Found the clan", 3);
    // Entering the name in its box founds the clan too. That route does not pass through the
    // button's enabled state, so check.ok is tested again.
    if ((found || entered) && check.ok) app.session.create_clan(check.name, ui.found_notice, mark);
    if (ui.emblem.open) ui::close_window();  // the maker comes first in the modal group
    if (ui::sprite_button(kFoundCancel, "cancel_1", 517, 626, 590, 667, true, nullptr, 3)) {
        ui.clans_open = false;
        ui::close_window();
    }
}

}  // namespace

void found_clan::row(App& app, int piece, int number, float l, float t, float r, float b) {
    if (number == 0) {
        ui::label(l, t, r, b, "none", clan_look::kDim, 1, false, 11);
        return;
    }
    // A frame or symbol is shown over the chosen background, faded to an alpha of 90 out of 255 so
    // that the piece itself stands out.
    if (piece > 0) ui::image(app.ui_art.clan_mark(0, app.ui_state->found_mark.background), l, t, r, b, 0x5affffff, true);
    ui::image(app.ui_art.clan_mark(piece, number), l, t, r, b, 0xffffffff, true);
}

void clans_window(App& app) {
    UiState& ui = *app.ui_state;
    const bool arrived = app.session.clan.has_value();
    const bool member = arrived && app.session.clan->member;
    bool open = true;
    // When the window does not begin, the function returns without calling end_window, which
    // belongs only to a successful begin.
    if (!ui::begin_window("Clan", 142, 92, 882, 676, member ? "CLAN" : "CLANS", &open)) {
        ui.clans_open = false;
        return;
    }
    if (!arrived) {
        ui::label(142, 292, 882, 322, "Asking the server about your clan...", clan_look::kDim, 1, false, 12);
    } else if (member) {
        // Corrects a tab left over from before joining: a player who founded a clan on tab 4 lands
        // on Members. Tab 3 is kept, since it shows the directory on both sides.
        if (ui.clan_tab > 3) ui.clan_tab = 0;
        clan_page(app, *app.session.clan);
    } else {
        // Tabs 0 to 2 exist only on the clan page, so someone who has just left a clan starts at
        // the directory.
        if (ui.clan_tab <= 2) ui.clan_tab = 3;
        if (ui::tab_text(kClanJoinTab, 160, 124, 290, 150, "Join a clan", ui.clan_tab == 3)) ui.clan_tab = 3;
        if (ui::tab_text(kClanFoundTab, 294, 124, 424, 150, "Found a clan", ui.clan_tab == 4)) ui.clan_tab = 4;
        ui::fill(154, 154, 870, 155, clan_look::kRule);
        if (ui.clan_tab == 4) {
            found_tab(app);
        } else {
            join_tab(app);
        }
    }
    // The title bar's close is handled after the content, so end_window still runs in the frame it
    // is pressed.
    if (!open) ui.clans_open = false;
    ui::end_window();
}

std::optional<proto::ClanListing> ClansList::operator()(App& app, float top, float bottom) const {
    UiState& ui = *app.ui_state;
    if (app.now - ui.browsed_at > 5) {
        // The time is noted when the request is sent, not when it is answered; otherwise a slow or
        // failed reply would cause a new request every frame.
        ui.browsed_at = app.now;
        app.session.browse_clans();
    }
    const auto& list = app.session.clan_list;
    // A list that has not arrived and one without clans both skip the rows; the text at the end
    // tells them apart.
    if (list && !list->empty()) {
        ClanScreensState* state = clan_screens_state(app);
        ClanDirectoryTexts* texts = state ? &state->directory : nullptr;
        int selected = picked_row(*list, ui.selected_clan, texts);
        const int picked = ui::row_list(kClanList, 160, top, 864, bottom, int(list->size()), 36, selected,
                                        [&app, &list, texts](int i, float l, float t, float r, float b, bool, bool) {
                                            const proto::ClanListing& clan = (*list)[size_t(i)];
                                            if (!texts) {
                                                ClansList::row(app, clan, l, t, r, b);
                                                return;
                                            }
                                            // Text slots are added as rows are drawn, so rows that
                                            // never come into view need not get any. A slot
                                            // belongs to a position, not to a clan; if another
                                            // clan moves into it, the comparison in row remakes
                                            // its texts. The reference is used only during the
                                            // call, because a later resize may move the slots.
                                            if (texts->rows.size() <= size_t(i)) texts->rows.resize(size_t(i) + 1);
                                            ClansList::row(app, clan, texts->rows[size_t(i)], l, t, r, b);
                                        });
        if (picked >= 0 && picked < int(list->size())) {
            ui.selected_clan = (*list)[size_t(picked)].name;
            selected = picked;
        }
        // The caller gets a copy, so it stays valid if the session's list is replaced.
        if (selected >= 0) return (*list)[size_t(selected)];
        return std::nullopt;
    }
    ui::shade(160, top, 864, bottom);
    ui::label(160, top + 60, 864, top + 80,
              list ? "There are no clans yet. Found the first one." : "Asking the server for the clans...", clan_look::kDim, 1, false,
              12);
    return std::nullopt;
}

// Without kept texts, a fresh slot has made unset, so the strings are built on every call.
void ClansList::row(App& app, const proto::ClanListing& c, float x0, float y0, float x1, float y1) {
    ClanDirectoryTexts::Row texts;
    row(app, c, texts, x0, y0, x1, y1);
}

void ClansList::row(App& app, const proto::ClanListing& c, ClanDirectoryTexts::Row& t, float x0, float y0, float x1,
                    float y1) {
    const bool fought = c.wins != 0 || c.losses != 0 || c.draws != 0;
    // Compares every value the three kept strings are made from. A new value used in them must be
    // added both here and to the copies below, or the row will show old text. The name, notice,
    // mark and open state are drawn straight from the clan and need no test.
    if (!t.made || t.wins != c.wins || t.losses != c.losses || t.draws != c.draws || t.points != c.points ||
        t.rank != c.rank || t.members != c.members || t.online != c.online || t.owner != c.owner) {
        t.made = true;
        t.wins = c.wins;
        t.losses = c.losses;
        t.draws = c.draws;
        t.points = c.points;
        t.rank = c.rank;
        t.members = c.members;
        t.online = c.online;
        t.owner = c.owner;
        // For rank 3 with 10 wins, 2 losses and 1 draw this begins "Rank 3   10-2-1", followed by
        // the points. A clan that has not fought shows its owner instead.
        t.record = fought ? eng::format("Rank %u   %u-%u-%u   %s pts", unsigned(c.rank), c.wins, c.losses, c.draws,
                                        eng::with_thousands(c.points).c_str())
                          : "Owner  " + c.owner;
        t.members_text = eng::format("%u / %d members", unsigned(c.members), clan::kMaxMembers);
        t.online_text = eng::format("%u online", unsigned(c.online));
    }
    draw_clan_mark(app, c.mark, x0 + 4, y0 + 3, x0 + 34, y0 + 33);
    ui::label(x0 + 42, y0 + 1, x0 + 250, y0 + 19, c.name, clan_look::kGold, 0, false, 13);
    ui::label(x0 + 42, y0 + 18, x0 + 250, y1 - 1, t.record, fought ? clan_look::kGold : clan_look::kLabel, 0, false, 11);
    ui::label(x0 + 250, y0, x1 - 214, y1, c.notice, clan_look::kDim, 0, false, 11);
    // At or above the limit counts as full, so a number over it is coloured the same way.
    const bool full = c.members >= clan::kMaxMembers;
    ui::label(x1 - 210, y0 + 1, x1 - 80, y0 + 19, t.members_text, full ? clan_look::kOrange : clan_look::kText, 2, false, 11);
    ui::label(x1 - 210, y0 + 18, x1 - 80, y1 - 1, t.online_text, c.online > 0 ? clan_look::kGreen : clan_look::kDim, 2,
              false, 11);
    ui::label(x1 - 74, y0, x1 - 6, y1, c.open ? "OPEN" : "CLOSED", c.open ? clan_look::kGreen : clan_look::kOrange, 1, false, 11);
}

}  // namespace lkv
