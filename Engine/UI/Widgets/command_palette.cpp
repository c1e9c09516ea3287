#include "Engine/UI/Widgets/command_palette.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/Widgets/utf8_cut.h"
#include "Engine/UI/imgui_compat.h"
#include "Engine/UI/tessel_hooks.h"

namespace Tessel {

namespace compat = eng::imgui_compat;

namespace {

constexpr ImGuiID kFadeKey = 0x504C4554;  // PLET
constexpr const char* kPopup = "##CommandPalette";

struct PaletteState {
    PaletteCommand Commands[kMaxPaletteCommands];
    int CommandCount = 0;
    PaletteResult Results[kMaxPaletteCommands];
    int ResultCount = 0;
    bool Open = false;
    bool JustOpened = false;
    char Search[kPaletteSearchBytes] = {};
    int Selected = 0;
};

PaletteState& state() {
    static PaletteState s;
    return s;
}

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

void open_palette(PaletteState& s) {
    ForgetAnimation(kFadeKey);
    s.Open = true;
    s.JustOpened = true;
    s.Search[0] = 0;
    s.Selected = 0;
    FilterCommands();
}

}  // namespace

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

void FilterCommands() {
    PaletteState& s = state();
    s.ResultCount = 0;
    s.Selected = 0;
    for (int i = 0; i < s.CommandCount; ++i) {
        const PaletteCommand& cmd = s.Commands[i];
        int score = 1;
        if (s.Search[0]) {
            int at = find_folded(cmd.Label, s.Search);
            if (at >= 0) {
                score = at == 0 || cmd.Label[at - 1] == ' ' ? 1000 : 600;
            } else {
                score = find_folded(cmd.Keywords, s.Search) >= 0 ? 500 : 0;
            }
            int fuzzy = FuzzyScore(cmd.Label, s.Search);
            if (cmd.Keywords) fuzzy = std::max(fuzzy, FuzzyScore(cmd.Keywords, s.Search));
            score = std::max(score, fuzzy);
        }
        if (score <= 0) continue;
        // Stable insertion: equal scores keep table order.
        int at = s.ResultCount++;
        while (at > 0 && s.Results[at - 1].Score < score) {
            s.Results[at] = s.Results[at - 1];
            --at;
        }
        s.Results[at] = PaletteResult{i, score};
    }
}

bool AddPaletteCommand(const char* label, const char* keywords, void (*callback)(void*), void* user_data) {
    PaletteState& s = state();
    if (s.CommandCount >= kMaxPaletteCommands) return false;
    s.Commands[s.CommandCount++] = PaletteCommand{label, keywords, callback, user_data};
    return true;
}

void ClearPaletteCommands() {
    PaletteState& s = state();
    s.CommandCount = 0;
    s.ResultCount = 0;
    s.Selected = 0;
}

int GetPaletteCommandCount() { return state().CommandCount; }
bool IsCommandPaletteOpen() { return state().Open; }
const char* GetPaletteSearch() { return state().Search; }
int GetPaletteSelection() { return state().Selected; }
int GetPaletteResultCount() { return state().ResultCount; }
const PaletteResult* GetPaletteResults() { return state().Results; }

void SetPaletteSearch(const char* text) {
    PaletteState& s = state();
    size_t n = text ? Utf8CutLength(text, std::strlen(text), sizeof(s.Search) - 1) : 0;
    if (n) std::memcpy(s.Search, text, n);
    s.Search[n] = 0;
}

void CommandPalette() {
    PaletteState& s = state();
    if (compat::ctrl_letter_pressed('K')) {
        if (s.Open) {
            s.Open = false;
            s.JustOpened = false;
            compat::close_popup(kPopup);
            return;
        }
        open_palette(s);
    } else if (!s.Open) {
        return;
    } else if (s.JustOpened) {
        s.Search[0] = 0;
        FilterCommands();
    }

    // Opened once; the popup then lives until it closes, also from outside (a click elsewhere).
    if (s.JustOpened) ImGui::OpenPopup(kPopup);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.3f));
    ImGui::SetNextWindowSize(ImVec2(580, 0));
    ImGui::SetNextWindowSizeConstraints(ImVec2(580, 0), ImVec2(580, 420));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_AlwaysAutoResize;
    if (!ImGui::BeginPopup(kPopup, flags)) {
        s.Open = false;
        s.JustOpened = false;
        return;
    }

    TweenStyle fade;
    fade.Duration = 0.12f;
    fade.Ease = QuadOut;
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, AnimateVisibility(kFadeKey, !s.JustOpened, fade));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 6));
    if (s.JustOpened) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-1);
    if (ImGui::InputText("##search", s.Search, sizeof(s.Search), ImGuiInputTextFlags_AutoSelectAll)) {
        s.Selected = 0;
        FilterCommands();
    }
    s.JustOpened = false;

    int run = -1;
    bool enter = false, moved = false;
    if (s.ResultCount > 0) {
        if (compat::nav_key_pressed(compat::NavKey::down, true)) {
            s.Selected = s.Selected + 1 >= s.ResultCount ? 0 : s.Selected + 1;
            moved = true;
        }
        if (compat::nav_key_pressed(compat::NavKey::up, true)) {
            s.Selected = s.Selected <= 0 ? s.ResultCount - 1 : s.Selected - 1;
            moved = true;
        }
    }
    if (compat::nav_key_pressed(compat::NavKey::enter, false)) enter = true;
    if (compat::nav_key_pressed(compat::NavKey::escape, false)) {
        ImGui::CloseCurrentPopup();
        s.Open = false;
        ImGui::PopStyleVar(2);
        ImGui::EndPopup();
        return;
    }

    ImGui::Separator();
    ImGui::BeginChild("##results", ImVec2(0, 300));
    for (int i = 0; i < s.ResultCount; ++i) {
        const PaletteCommand& cmd = s.Commands[s.Results[i].Index];
        const char* label = cmd.Label ? cmd.Label : "";
        ImGui::PushID(i);
        if (ImGui::Selectable("##s", i == s.Selected)) {
            s.Selected = i;
            run = i;
        }
        ImGui::SameLine();
        int at = s.Search[0] ? find_folded(label, s.Search) : -1;
        if (at >= 0) {
            const char* hit = label + at;
            const char* rest = hit + std::strlen(s.Search);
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
        if (i == s.Selected) {
            if (moved) ImGui::SetScrollHereY(0.5f);
            ImGui::SetItemDefaultFocus();
        }
        ImGui::PopID();
    }
    ImGui::EndChild();

    ImGui::Separator();
    ImGui::TextColored(ImVec4(0.55f, 0.55f, 0.55f, 1.0f), "%d command%s", s.ResultCount,
                       s.ResultCount == 1 ? "" : "s");
    if (enter && s.ResultCount > 0) run = s.Selected;
    if (run >= 0) ImGui::CloseCurrentPopup();
    ImGui::PopStyleVar(2);
    ImGui::EndPopup();

    if (run >= 0) {
        s.Open = false;
        const PaletteCommand& cmd = s.Commands[s.Results[run].Index];
        if (cmd.Callback) cmd.Callback(cmd.UserData);
    }
}

}  // namespace Tessel
