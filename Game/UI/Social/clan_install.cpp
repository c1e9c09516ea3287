#include "Game/UI/Social/social_screens.h"

#include "Game/UI/Social/clan_screens.h"
#include "Game/UI/Social/social.h"

namespace lkv {

void install_clan_screens(ScreenTable& table) {
    table.emblem_maker = emblem_modal;
    table.clans = clans_window;
    table.id_card = id_card_window;
    table.clan_invitation = clan_invitation;
}

EmblemRenderer* emblem_renderer(App& app) {
    return app.screens.layer_states[size_t(ScreenLayer::social)] ? &social_state(app).clans.renderer : nullptr;
}

void open_id_card(App& app, std::string_view code_name) { app.open_id_card(std::string(code_name)); }

}  // namespace lkv
