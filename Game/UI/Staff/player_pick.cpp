/*
 * Draws one row of the report and vote dialogs' candidate lists. Both drawers look their player up
 * by row index and draw nothing when the list is missing or the index is outside it.
 */
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Staff/player_pick.h"

#include "Game/UI/Kit/page_space.h"

namespace lkv {

namespace {

const PlayerPick* pick_at(const std::vector<PlayerPick>* picks, int index) {
    if (!picks || index < 0 || size_t(index) >= picks->size()) return nullptr;
    return &(*picks)[size_t(index)];
}

}  // namespace

void report_modal::pick_row::operator()(int index, float x0, float y0, float x1, float y1, bool, bool) const {
    const PlayerPick* p = pick_at(picks, index);
    if (!p) return;
    ui::label(x0 + 6, y0 + 3, x1 - 6, y1, p->name, ui::kTextBright, 0, true, 12);
}

void vote_call_modal::pick_row::operator()(int index, float x0, float y0, float x1, float y1, bool, bool) const {
    const PlayerPick* p = pick_at(picks, index);
    if (!p) return;
    ui::label(x0 + 6, y0 + 4, x1 - 6, y1, p->name, p->eligible ? ui::kTextBright : ui::kTextMid, 0, true, 12);
    // Shares the name's line, against the right edge, so the row keeps one height for either kind
    // of player.
    if (!p->eligible) ui::label(x0 + 6, y0 + 4, x1 - 8, y1, p->reason, ui::kTextMid, 2, false, 11);
}

}  // namespace lkv
