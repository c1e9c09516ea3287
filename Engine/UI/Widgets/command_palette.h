#pragma once
// A searchable list of named commands that opens over everything with Ctrl+K: typing filters and
// ranks it (substring and fuzzy matching), arrows move the selection, Enter or a click runs the
// chosen command, Escape closes it. The commands and the palette's state belong to the current UI
// context (a new context has none). UI thread only.

namespace Tessel {

struct PaletteCommand {
    const char* Label = nullptr;     // may be null; not copied
    const char* Keywords = nullptr;  // a second text searched; may be null; not copied
    void (*Callback)(void* user_data) = nullptr;
    void* UserData = nullptr;
};

struct PaletteResult {
    int Index = 0;  // into the command table
    int Score = 0;
};

constexpr int kMaxPaletteCommands = 512;
constexpr int kPaletteSearchBytes = 256;

// The per-frame entry point; the UI layer calls it before the library renders.
void CommandPalette();
// Rebuilds the results from the search text and selects the first.
void FilterCommands();
// 0 when the pattern is not found in order; an empty pattern scores 1, a null text 0.
int FuzzyScore(const char* text, const char* pattern);

// False (and nothing added) once the table holds 512 commands.
bool AddPaletteCommand(const char* label, const char* keywords, void (*callback)(void*), void* user_data);
void ClearPaletteCommands();
int GetPaletteCommandCount();

bool IsCommandPaletteOpen();
// The search text; a longer text is cut to 255 bytes at a character boundary.
void SetPaletteSearch(const char* text);
const char* GetPaletteSearch();
int GetPaletteSelection();
int GetPaletteResultCount();
const PaletteResult* GetPaletteResults();

}  // namespace Tessel
