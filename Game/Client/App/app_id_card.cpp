// Opening the ID card window: the card of another soldier never shows while the asked one comes.
#include "Game/Client/App/app.h"

namespace lkv {

void App::open_id_card(const std::string& code_name) {
    if (code_name.empty()) return;
    UiState& ui = *ui_state;
    ui.id_card_open = true;
    ui.id_card_name = code_name;
    ui.id_card_tab = 0;
    ui.id_card_editing = false;
    session.id_card.reset();
    session.request_id_card(code_name);
}

}  // namespace lkv
