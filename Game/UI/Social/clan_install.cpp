/*
 * Registers the clan windows in the screen table and hands out the social layer's clan state. The
 * clan list and the ID card open through UiState flags, the emblem maker and the invitation
 * through predicates.
 */
#include "Game/UI/Social/social_screens.h"

#include "Game/UI/Social/clan_screens.h"
#include "Game/UI/Social/social.h"

namespace lkv {

void install_clan_screens(ScreenTable& table) {
    const auto emblem_open = [](const App& a) { return a.ui_state->emblem.open; };
    table.add(ModalGroup::social, {.rank = 10, .open = emblem_open, .draw = emblem_modal});
    table.add(ModalGroup::social, {.rank = 20, .flag = &UiState::clans_open, .draw = clans_window});
    // The match and the other full screens close the card.
    const auto card_closes = [](App& a, bool shown) {
        if (!shown) a.ui_state->id_card_open = false;
    };
    table.add(ModalGroup::social,
              {.rank = 60, .flag = &UiState::id_card_open, .draw = id_card_window, .step = card_closes});
    table.add(ModalGroup::prompts, {.rank = 20, .open = invitation_may_show, .modal = clan_invitation});
}

EmblemRenderer* emblem_renderer(App& app) {
    ClanScreensState* state = clan_screens_state(app);
    return state ? &state->renderer : nullptr;
}

ClanScreensState* clan_screens_state(App& app) {
    // The layer's slot is tested first, so social_state is reached only once it is filled. Until
    // then callers get null here and from emblem_renderer too.
    return app.screens.layer_states[size_t(ScreenLayer::social)] ? &social_state(app).clans : nullptr;
}

void open_id_card(App& app, std::string_view code_name) { app.open_id_card(std::string(code_name)); }

}  // namespace lkv
