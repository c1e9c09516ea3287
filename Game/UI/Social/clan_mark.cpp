// Clan marks wherever one is shown: the vector emblem when the mark has shapes, else the three
// Stonewatch pictures laid over each other.
#include <imgui.h>

#include "Game/Client/App/app.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Social/clan_screens.h"
#include "Game/UI/Social/social.h"

namespace lkv {

void draw_emblem(App& app, const Emblem& emblem, float left, float top, float right, float bottom) {
    if (emblem.layers.empty()) return;
    EmblemRenderer* shared = emblem_renderer(app);
    EmblemRenderer local;
    EmblemRenderer& renderer = shared ? *shared : local;
    renderer.draw(ImGui::GetWindowDrawList(), emblem, ui::page_point(left, top), ui::page_point(right, bottom), 1.0f);
}

void draw_clan_mark(App& app, const Emblem& mark, float left, float top, float right, float bottom) {
    if (!mark.layers.empty()) {
        draw_emblem(app, mark, left, top, right, bottom);
        return;
    }
    ui::image(app.ui_art.clan_mark(0, mark.background), left, top, right, bottom);
    if (mark.frame != 0) ui::image(app.ui_art.clan_mark(1, mark.frame), left, top, right, bottom);
    if (mark.symbol != 0) ui::image(app.ui_art.clan_mark(2, mark.symbol), left, top, right, bottom);
}

}  // namespace lkv
