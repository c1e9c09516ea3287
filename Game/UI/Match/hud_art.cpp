// The pieces' shared helpers and the world's HUD slot.
#include "Game/UI/Match/hud_art.h"

#include <algorithm>

#include "Game/Client/App/app.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Match/hud_elements.h"

namespace lkv {

// The cache comes back writable even from a const world, which lets drawing functions that take
// the world as const keep state between frames.
MatchHudCache& hud_cache(const GameWorld& world) {
    return world.hud_cache_of<MatchHudCache>();
}

std::string MatchHudCache::kill_mark_name(const GameWorld& world, int32_t index) {
    if (!kill_effects.loaded) kill_effects.load(world.app->client_folder);
    // The sign is tested before the cast, as a negative index would turn into a huge size_t. An
    // index outside the table gives an empty name.
    if (index < 0 || size_t(index) >= kill_effects.effects.size()) return {};
    return kill_effects.effects[size_t(index)].name;
}

namespace match_hud {

// A world with its own clock source uses that; otherwise it runs on the app's time.
double world_clock(const GameWorld& world) { return world.clock_source ? world.clock_source() : world.app->now; }

ui::Image menu_picture(std::string_view name) {
    ui::UiArt* art = ui::art();
    if (!art) return {};
    return art->image(kv1::data::Kind::menu, name);
}

uint32_t palette_colour(int index, float alpha) {
    // An index outside the palette gives 0, which is fully transparent, so the text or shape
    // simply doesn't show.
    if (index < 0 || index >= ui::kPaletteSize) return 0;
    return ui::palette()[index].packed(unit_alpha(alpha));
}

uint32_t side_colour(uint8_t side, float alpha) { return ui::team_color(side).packed(unit_alpha(alpha)); }

uint32_t with_alpha(uint32_t colour, float factor) {
    // Only the top byte changes and the fraction is cut off: alpha 200 at a factor of 0.5 becomes
    // 100. The factor is held to 0..1, so it can fade a colour but not make it more opaque.
    const float a = float(colour >> 24) * unit_alpha(factor);
    return (colour & 0x00ffffffu) | (uint32_t(a) << 24);
}

}  // namespace match_hud
}  // namespace lkv
