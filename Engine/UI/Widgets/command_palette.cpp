/*
 * A searchable command list in a popup, toggled with Ctrl+K. Commands go into a table in the
 * current context's toolkit state; FilterCommands scores them against the search text and fills a
 * sorted result list of table indices, which CommandPalette draws and navigates each frame.
 * Because results refer to commands by index, they have to be rebuilt or emptied when the table or
 * the search changes. The chosen command's callback runs last, after the popup has been ended.
 */
#include "Engine/UI/Widgets/command_palette.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/Widgets/utf8_cut.h"
#include "Engine/UI/imgui_compat.h"
#include "Engine/UI/tessel_hooks.h"
#include "Engine/UI/toolkit_state.h"

namespace Tessel {

namespace compat = eng::imgui_compat;

namespace {

constexpr ImGuiID kFadeKey = 0x504C4554;  // PLET
constexpr const char* kPopup = "##CommandPalette";

using PaletteState = ToolkitState::Palette;

// The palette of the current context; null without a context.
PaletteState* palette() {
    ToolkitState* state = CurrentToolkitState();
    return state ? &state->palette : nullptr;
}

// ASCII only: bytes of other UTF-8 characters must match exactly. Folding never changes the
// length, so offsets found in folded text also fit the original.
char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// First case-folded occurrence of needle (not empty) in text, or -1.
int find_folded(const char* text, const char* needle) {
    if (!text) return -1;
    size_t n = std::strlen(needle);
    for (size_t i = 0; text[i]; ++i) {
        size_t k = 0;
        while (k < n && text[i + k] && fold(text[i + k]) == fold(needle[k])) ++k;
        if (k == n) return int(i);
    }
    return -1;
}

bool word_break(char c) { return c == ' ' || c == '-' || c == '.' || c == '/' || c == ':' || c == '_'; }

// Forgetting the fade makes it start anew on each opening. The search is emptied before filtering,
// so the palette opens with every command listed.
void open_palette(PaletteState& s) {
    ForgetAnimation(kFadeKey);
    s.open = true;
    s.just_opened = true;
    s.search[0] = 0;
    s.selected = 0;
    FilterCommands();
}

// Gives GetPaletteResults a valid pointer to return without a context, where the count is 0.
const PaletteResult kNoResults[1] = {};

}  // namespace

// Matches the pattern's characters in order, taking the first fit for each, and returns 0 if some
// are left over. A hit earns 9 at a word start and 4 elsewhere, less 3 when it begins a new run.
// For "of" in "Open File", O gives 9 - 3 = 6, F after the space gives another 6, and the final 1
// makes 13; "op" gives 6 + 4 + 1 = 11.
int FuzzyScore(const char* text, const char* pattern) {
    if (!pattern || !pattern[0]) return 1;
    if (!text) return 0;
    int total = 0, run = 0;
    size_t p = 0;
    bool word_start = true;
    for (const char* c = text; *c; ++c) {
        if (fold(*c) == fold(pattern[p])) {
            total += word_start ? 9 : 4;
            if (run == 0) total -= 3;
            ++run;
            if (!pattern[++p]) return total + 1;
        } else {
            run = 0;
        }
        word_start = word_break(*c);
    }
    return 0;
}

// Also moves the selection back to the first row, since old row numbers mean nothing in the new
// list.
void FilterCommands() {
    PaletteState* found = palette();
    if (!found) return;
    PaletteState& s = *found;
    s.result_count = 0;
    s.selected = 0;
    for (int i = 0; i < s.command_count; ++i) {
        const PaletteCommand& cmd = s.commands[i];
        // With an empty search all commands keep this score and so stay in table order.
        int score = 1;
        if (s.search[0]) {
            int at = find_folded(cmd.Label, s.search);
            if (at >= 0) {
                // Only the first occurrence is judged, and only a space counts as a word boundary
                // here. Searching "file" gives "Open File" 1000 and "Profile" 600; a match found
                // only in the keywords gives 500.
                score = at == 0 || cmd.Label[at - 1] == ' ' ? 1000 : 600;
            } else {
                score = find_folded(cmd.Keywords, s.search) >= 0 ? 500 : 0;
            }
            // Lets scattered letters match too: "of" is not a substring of "Open File" but still
            // scores 13.
            int fuzzy = FuzzyScore(cmd.Label, s.search);
            if (cmd.Keywords) fuzzy = std::max(fuzzy, FuzzyScore(cmd.Keywords, s.search));
            score = std::max(score, fuzzy);
        }
        if (score <= 0) continue;
        // Stable insertion: equal scores keep table order.
        int at = s.result_count++;
        // The strict comparison keeps ties in order: scores 600, 1000, 600 for commands 0, 1, 2
        // end as 1, 0, 2.
        while (at > 0 && s.results[at - 1].Score < score) {
            s.results[at] = s.results[at - 1];
            --at;
        }
        s.results[at] = PaletteResult{i, score};
    }
}

// Returns false when the table is full or there is no context. The result list is not refreshed,
// so the new command shows up after the next FilterCommands.
bool AddPaletteCommand(const char* label, const char* keywords, void (*callback)(void*), void* user_data) {
    PaletteState* s = palette();
    if (!s || s->command_count >= kMaxPaletteCommands) return false;
    s->commands[s->command_count++] = PaletteCommand{label, keywords, callback, user_data};
    return true;
}

// The results go too, as their indices would point at removed commands. The search text and the
// open state stay.
void ClearPaletteCommands() {
    PaletteState* s = palette();
    if (!s) return;
    s->command_count = 0;
    s->result_count = 0;
    s->selected = 0;
}

int GetPaletteCommandCount() {
    const PaletteState* s = palette();
    return s ? s->command_count : 0;
}
bool IsCommandPaletteOpen() {
    const PaletteState* s = palette();
    return s && s->open;
}
const char* GetPaletteSearch() {
    const PaletteState* s = palette();
    return s ? s->search : "";
}
int GetPaletteSelection() {
    const PaletteState* s = palette();
    return s ? s->selected : 0;
}
int GetPaletteResultCount() {
    const PaletteState* s = palette();
    return s ? s->result_count : 0;
}
const PaletteResult* GetPaletteResults() {
    const PaletteState* s = palette();
    return s ? s->results : kNoResults;
}

void SetPaletteSearch(const char* text) {
    PaletteState* found = palette();
    if (!found) return;
    PaletteState& s = *found;
    // The limit leaves one byte for the terminator, and null text clears the search. The caller
    // must run FilterCommands afterwards to update the results.
    size_t n = text ? Utf8CutLength(text, std::strlen(text), sizeof(s.search) - 1) : 0;
    if (n) std::memcpy(s.search, text, n);
    s.search[n] = 0;
}

void CommandPalette() {
    PaletteState* found = palette();
    if (!found) return;
    PaletteState& s = *found;
    if (compat::ctrl_letter_pressed('K')) {
        if (s.open) {
            s.open = false;
            s.just_opened = false;
            compat::close_popup(kPopup);
            return;
        }
        open_palette(s);
    } else if (!s.open) {
        return;
    } else if (s.just_opened) {
        // just_opened is dropped later in the same call, so finding it set here means the palette
        // was opened outside this function; it then gets the same empty start.
        s.search[0] = 0;
        FilterCommands();
    }

    // Opened once; the popup then lives until it closes, also from outside (a click elsewhere).
    if (s.just_opened) ImGui::OpenPopup(kPopup);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot puts the point 30% down the popup at the viewport's centre, so a popup 400 high
    // starts 120 above it.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.3f));
    ImGui::SetNextWindowSize(ImVec2(580, 0));
    ImGui::SetNextWindowSizeConstraints(ImVec2(580, 0), ImVec2(580, 420));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_AlwaysAutoResize;
    // A false return means the popup was closed elsewhere, so the state follows. EndPopup belongs
    // only to a successful BeginPopup.
    if (!ImGui::BeginPopup(kPopup, flags)) {
        s.open = false;
        s.just_opened = false;
        return;
    }

    TweenStyle fade;
    fade.Duration = 0.12f;
    fade.Ease = QuadOut;
    // On the opening frame the target is hidden, which gives the fade a starting point; later
    // frames aim for visible.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, AnimateVisibility(kFadeKey, !s.just_opened, fade));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 6));
    if (s.just_opened) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-1);
    if (ImGui::InputText("##search", s.search, sizeof(s.search), ImGuiInputTextFlags_AutoSelectAll)) {
        s.selected = 0;
        FilterCommands();
    }
    s.just_opened = false;

    int run = -1;
    bool enter = false, moved = false;
    // Both directions wrap: with 5 results, down from 4 goes to 0 and up from 0 goes to 4. Without
    // the guard, up on an empty list would select -1.
    if (s.result_count > 0) {
        if (compat::nav_key_pressed(compat::NavKey::down, true)) {
            s.selected = s.selected + 1 >= s.result_count ? 0 : s.selected + 1;
            moved = true;
        }
        if (compat::nav_key_pressed(compat::NavKey::up, true)) {
            s.selected = s.selected <= 0 ? s.result_count - 1 : s.selected - 1;
            moved = true;
        }
    }
    if (compat::nav_key_pressed(compat::NavKey::enter, false)) enter = true;
    if (compat::nav_key_pressed(compat::NavKey::escape, false)) {
        ImGui::CloseCurrentPopup();
        s.open = false;
        // This early exit has to undo both style pushes and the popup itself, just like the normal
        // end below.
        ImGui::PopStyleVar(2);
        ImGui::EndPopup();
        return;
    }

    ImGui::Separator();
    ImGui::BeginChild("##results", ImVec2(0, 300));
    for (int i = 0; i < s.result_count; ++i) {
        const PaletteCommand& cmd = s.commands[s.results[i].Index];
        const char* label = cmd.Label ? cmd.Label : "";
        // The rows share the label "##s", so the index is what keeps their IDs apart.
        ImGui::PushID(i);
        if (ImGui::Selectable("##s", i == s.selected)) {
            s.selected = i;
            run = i;
        }
        ImGui::SameLine();
        // Only a contiguous match is highlighted; rows found by keywords or scattered letters are
        // drawn plain.
        int at = s.search[0] ? find_folded(label, s.search) : -1;
        if (at >= 0) {
            const char* hit = label + at;
            const char* rest = hit + std::strlen(s.search);
            ImGui::TextUnformatted(label, hit);
            ImGui::SameLine(0, 0);
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.85f, 0.3f, 1.0f));
            ImGui::TextUnformatted(hit, rest);
            ImGui::PopStyleColor();
            ImGui::SameLine(0, 0);
            ImGui::TextUnformatted(rest);
        } else {
            ImGui::TextUnformatted(label);
        }
        if (i == s.selected) {
            // Scrolls only after an arrow key, so the mouse wheel can move the list away from the
            // selection.
            if (moved) ImGui::SetScrollHereY(0.5f);
            ImGui::SetItemDefaultFocus();
        }
        ImGui::PopID();
    }
    ImGui::EndChild();

    ImGui::Separator();
    ImGui::TextColored(ImVec4(0.55f, 0.55f, 0.55f, 1.0f), "%d command%s", s.result_count,
                       s.result_count == 1 ? "" : "s");
    if (enter && s.result_count > 0) run = s.selected;
    if (run >= 0) ImGui::CloseCurrentPopup();
    ImGui::PopStyleVar(2);
    ImGui::EndPopup();

    // The state is already closed and the popup ended before the callback runs, so the callback
    // draws outside the popup. Nothing in the palette state is read after it returns.
    if (run >= 0) {
        s.open = false;
        const PaletteCommand& cmd = s.commands[s.results[run].Index];
        if (cmd.Callback) cmd.Callback(cmd.UserData);
    }
}

}  // namespace Tessel
