/*
 * Prepares the dialog's state in the App's UiState, then marks it open.
 */
#include "Game/Client/App/open_options.h"

#include "Game/Client/App/app.h"

namespace lkv {

void open_options(App& app, int32_t tab, int32_t page) {
    UiState& ui = *app.ui_state;
    ui.settings_edit = app.settings;
    if (tab >= 0) ui.options_tab = tab;
    if (page >= 0) {
        // The tab is set first because it decides which page field is written.
        if (ui.options_tab != 0) ui.controls_page = page;
        else ui.system_page = page;
    }
    ui.key_capture = -1;
    ui.pad_capture = -1;
    ui.fidelity_clicks = 0;
    ui.options_open = true;
}

}  // namespace lkv
