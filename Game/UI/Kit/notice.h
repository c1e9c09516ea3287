#pragma once
// The kit's modal dialog and the one route of every notice for the player. Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "Engine/Core/strings.h"
#include "Game/Rules/notices.h"

namespace lkv::ui {

// ---- Modal popup ----
// Restarts the fade of a modal and opens it; call in the frame the dialog is to appear.
void reset_modal(const char* id);
// A centred popup of w x h canvas units framed by the titled panel; content goes between this and
// end_modal (only when this returned true). With `open`, the panel has a close box, and it or
// Escape sets *open to false and closes the popup.
bool begin_modal(const char* id, const char* title, float w, float h, bool* open = nullptr);
void end_modal();

// ---- Notices ----
// What the current screen does with notices; empty: they become notifications.
void set_toast_handler(std::function<void(Toast, const std::string&)> handler);
// A printf format of the program's own; text from players, servers or files goes through "%s".
// The text keeps at most 511 bytes, cut between characters.
void notify(Toast kind, const char* format, ...) ENG_PRINTF_FORMAT(2, 3);
// A long-lived notification of a task in progress (never to the screen's handler); its id.
int notify_progress(const std::string& text);
// Ends it and notifies the outcome by the usual route.
void finish_progress(int id, bool ok, const std::string& text);

}  // namespace lkv::ui
