#pragma once
// The report and vote dialogs' candidates and the two row drawers of their lists (page space,
// inside the dialog's window).
#include <cstdint>
#include <string>
#include <vector>

namespace lkv {

// One other player a dialog may name.
struct PlayerPick {
    uint32_t id = 0;
    std::string name;
    bool eligible = true;  // the reason is empty
    std::string reason;    // "observing", "the other side", "not in your room" or empty
};

// The report dialog: its row shows the name alone (anyone listed may be reported).
struct report_modal {
    struct pick_row {
        const std::vector<PlayerPick>* picks = nullptr;
        void operator()(int index, float x0, float y0, float x1, float y1, bool hovered, bool selected) const;
    };
};

// The vote dialog: its row greys a player who cannot be voted on and says why.
struct vote_call_modal {
    struct pick_row {
        const std::vector<PlayerPick>* picks = nullptr;
        void operator()(int index, float x0, float y0, float x1, float y1, bool hovered, bool selected) const;
    };
};

}  // namespace lkv
