// The round result panel (why the round ended, the scores and the round's three best) and the
// net graph with its ping, frame rate and lowest frame rate.
#include <string>

#include "Engine/Core/strings.h"
#include "Game/Client/App/app.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Match/hud_art.h"
#include "Game/UI/Match/hud_elements.h"
#include "Game/UI/Match/match_screens.h"
#include "Game/UI/Match/screen_logic.h"

namespace lkv {

// Draws two pieces of the HUD on the foreground list: the panel after a round and the net graph.
// The panel only reads the world and fades by the time since the round ended, while the graph
// keeps its samples in the world's HUD cache and adds to them before it draws. The choice of rows,
// the fade and the bar sizes come from match_hud; the placing is done here.
void draw_round_result(const GameWorld& world, double now) {
    if (!match_hud::round_panel_due(world)) return;
    const float a = match_hud::round_panel_alpha(now - world.round_end_time);
    // A negative alpha means no panel at all at this moment, so nothing below is worked out.
    if (a < 0) return;
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const float W = ui::canvas_width(), H = ui::canvas_height();
    const std::vector<const GameWorld::Soldier*> rows = match_hud::round_rows(world);
    const float y0 = 0.3f * H + 90;
    const auto c = [a](int index) { return match_hud::palette_colour(index, a); };
    ui::draw_panel(dl, W / 2 - 250, y0, 500, match_hud::round_panel_height(rows.size()), nullptr);
    ui::draw_text(dl, ui::font_regular(), 14, W / 2, y0 + 10, c(13), match_hud::round_reason_text(world.round_end_reason),
                  1, true);
    // One score ends 20 units left of the colon and the other starts 20 units right of it, so
    // longer numbers grow outwards. The rows below reuse colours 15 and 16 for the same two teams.
    ui::draw_text(dl, ui::font_heavy(), 26, W / 2 - 20, y0 + 32, c(15), std::to_string(world.team_scores[0]), 2, true);
    ui::draw_text(dl, ui::font_heavy(), 26, W / 2, y0 + 32, c(12), ":", 1, true);
    ui::draw_text(dl, ui::font_heavy(), 26, W / 2 + 20, y0 + 32, c(16), std::to_string(world.team_scores[1]), 0, true);
    float y = y0 + 70;
    for (const GameWorld::Soldier* s : rows) {
        ui::draw_text(dl, ui::font_semibold(), 14, W / 2 - 210, y, c(s->team == 1 ? 16 : s->team == 0 ? 15 : 12), s->name,
                      0, true);
        ui::draw_text(dl, ui::font_regular(), 14, W / 2 + 210, y, c(12),
                      eng::format("%u kills  %u deaths", unsigned(s->kills), unsigned(s->deaths)), 2, true);
        y += 22;
    }
}

void draw_net_graph(const GameWorld& world, double now) {
    App* app = world.app;
    if (!app || !app->settings.show_netgraph) return;
    MatchHudCache& cache = hud_cache(world);
    const bool recording = world.playback != 0;
    // A recording samples a ping of 0, and its text line says "offline" in place of a ping.
    const float ping = recording ? 0.0f : float(app->session.ping_ms());
    match_hud::net_sample(cache.ping_samples, cache.fps_samples, cache.sample_time, now, ping, app->fps);
    if (cache.ping_samples.empty()) return;
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const match_hud::NetGraphBox box = match_hud::net_graph_box(ui::canvas_width(), ui::canvas_height());
    dl->AddRectFilled(ui::to_screen(box.left, box.top), ui::to_screen(box.right, box.bottom), 0x78000000u);
    const size_t n = cache.ping_samples.size();
    for (size_t i = 0; i < n; ++i) {
        const float p = cache.ping_samples[i];
        // The newest sample is last and stands at the right edge: three samples start 12, 8 and 4
        // units left of it, each 3 wide with a gap of 1.
        const float x = box.right - 4.0f * float(n - i);
        const float h = match_hud::net_bar_height(p);
        if (h <= 0) continue;
        dl->AddRectFilled(ui::to_screen(x, box.bottom - h), ui::to_screen(x + 3, box.bottom), match_hud::net_bar_colour(p));
    }
    // Only the ping list was checked for being empty, so the rates need their own guard before
    // back().
    const float rate = cache.fps_samples.empty() ? 0 : cache.fps_samples.back();
    const float low = match_hud::lowest_rate(cache.fps_samples);
    const std::string line =
        recording ? eng::format("offline   %.0f fps (low %.0f)", double(rate), double(low))
                  : eng::format("ping %.0f ms   %.0f fps (low %.0f)", double(cache.ping_samples.back()), double(rate),
                                double(low));
    ui::draw_text(dl, ui::font_regular(), 12, box.left, box.top - 18, match_hud::palette_colour(13, 1), line, 0, true);
}

}  // namespace lkv
