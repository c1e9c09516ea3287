// The match chat (the room's last lines on the left, and the entry the chat keys open) and the
// mission panel the mission key holds up.
#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Client/App/app.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/sides.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Lobby/lobby_logic.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Match/hud_art.h"
#include "Game/UI/Match/hud_elements.h"

namespace lkv {

namespace {

// Key code for the window's own input, which is asked alongside ImGui's key state when the chat is
// open.
constexpr uint32_t kKeyEscape = 27;

// The lobby layer keeps the map catalogue; without it (a tool's bare App) a map is its key.
MapCatalogue* catalogue(App& app) {
    // Callers have to handle null.
    return app.screens.layer_states[size_t(ScreenLayer::lobby)] ? &map_catalogue(app) : nullptr;
}

// text_size answers in screen pixels, while the layout here is in canvas units: 90 pixels at a
// scale of 1.5 is 60 units. The floor avoids a division by zero.
float canvas_text_width(ImFont* font, float size, std::string_view text) {
    return ui::text_size(font, size, text).x / std::max(ui::canvas_scale(), 0.001f);
}

}  // namespace

void draw_match_chat(GameWorld& world, double now) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const float ch = ui::canvas_height();
    const auto& lines = world.app->session.room_chat;
    int n = 0;
    // Walks back from the newest line and draws upwards. A line without an alpha still uses up its
    // place because n advances on continue, so the rest don't shift when one disappears: at a
    // height of 1000 the rows are 550, 530, 510 and so on.
    for (auto it = lines.rbegin(); it != lines.rend() && n < 6; ++it, ++n) {
        const std::optional<float> alpha = match_hud::chat_line_alpha(now - it->at, world.chat_open != 0);
        if (!alpha) continue;
        const float y = 0.55f * ch - 20 * float(n);
        const proto::ChatLine& line = it->line;
        if (line.scope <= proto::ChatTeam) {  // a player's line: lobby, room, match or team
            const std::string name = match_hud::chat_name_part(line.scope, line.sender);
            ui::draw_text(dl, ui::font_semibold(), 14, 18, y, match_hud::side_colour(line.team, *alpha), name, 0, true);
            // The message begins where the name ends, so the name must be measured in the same
            // font and size it was drawn with.
            ui::draw_text(dl, ui::font_regular(), 14, 18 + canvas_text_width(ui::font_semibold(), 14, name), y,
                          match_hud::palette_colour(12, *alpha), line.text, 0, true);
        } else {
            const ChatDisplayLine shown = format_chat_line(line);
            // with_alpha multiplies the alpha already in the colour, so it is set to full first;
            // otherwise a colour with a zero top byte would draw invisibly.
            ui::draw_text(dl, ui::font_semibold(), 14, 18, y, match_hud::with_alpha(shown.colour | 0xff000000u, *alpha),
                          shown.text, 0, true);
        }
    }
    if (!world.chat_open) return;

    // Held to the last entry scope before it is used for the hint and the outgoing line.
    const int scope = int(std::min<uint32_t>(world.chat_scope, match_hud::EntryGlobal));
    bool entered = false;
    if (ui::begin_area("##matchchat", 16, 0.55f * ch + 26, 560, 30)) {
        // Focus is requested only while no item is active, so the field gets it on opening without
        // asking again on each frame of typing.
        if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
        // The entry holds what goes out: a command and a whisper's name, then one Chat text.
        const std::optional<match_hud::ChatSend> line = match_hud::chat_outgoing(world.chat_text, scope);
        // The limit depends on the outgoing text and on how its length differs from what is typed.
        // When there is nothing to send yet, the plain Chat limit applies.
        const int limit = line ? chat_entry_limit(line->text, line->text.size() - world.chat_text.size())
                               : int(proto::Chat::kText);
        entered = ui::text_field("##chatin", match_hud::chat_hint(scope), world.chat_text, 560, false,
                                 ImGuiInputTextFlags_EnterReturnsTrue, limit);
    }
    ui::end_area();
    if (entered) {
        // Worked out again instead of reusing the line above, because the field may have changed
        // chat_text in this very frame. Enter with nothing to send still closes the entry.
        if (const std::optional<match_hud::ChatSend> send = match_hud::chat_outgoing(world.chat_text, scope))
            parse_chat_command(*world.app, send->text, send->plain_scope);
        world.close_chat();
        return;
    }
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) || world.app->window.input.pressed(kKeyEscape)) {
        world.close_chat();
    }
}

void draw_mission_panel(const GameWorld& world) {
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const float x = ui::canvas_width() / 2 - 280, y = ui::canvas_height() / 2 - 175;
    ui::draw_panel(dl, x, y, 560, 230, nullptr);
    ui::draw_text(dl, ui::font_semibold(), 13, x + 18, y + 12, match_hud::palette_colour(13, 1), "[Mission]", 0, true);
    const uint8_t mode = world.room.mode;
    const ModeInfo& info = mode_info(mode);
    MapCatalogue* maps = catalogue(*world.app);
    const std::string title =
        std::string(info.name) + "  -  " + (maps ? maps->map_title(world.room.map) : world.room.map);
    ui::draw_text(dl, ui::font_heavy(), 26, x + 18, y + 28, match_hud::palette_colour(10, 1), title, 0, true);

    // The text is looked for in order: the mode's own description, then the map's note for the
    // player's side (only with a catalogue), then a fixed sentence for team battle. If all fail,
    // the panel shows no body lines.
    std::string text;
    if (const char* d = mode_description(mode); d && *d) text = d;
    if (text.empty()) {
        if (const kv1::data::MapName* note = maps ? maps->find_map_note(world.room.map) : nullptr)
            text = note->texts[world.team == TeamBlue ? 4 : 3];  // the defending or the attacking side
    }
    if (text.empty() && mode == ModeTeamBattle) text = "Wipe out the other side.";
    // Measures with the font and size the lines are drawn in, so the wrapping matches. The width
    // 524 is the 560 panel less 18 on each side, and six rows of 20 start from y + 66 to y + 166,
    // clear of the bottom line at y + 196.
    const auto width = [](std::string_view line) { return canvas_text_width(ui::font_regular(), 15, line); };
    float line_y = y + 66;
    for (const std::string& line : match_hud::mission_lines(text, width, 524, 6)) {
        ui::draw_text(dl, ui::font_regular(), 15, x + 18, line_y, match_hud::palette_colour(12, 1), line, 0, true);
        line_y += 20;
    }
    ui::draw_text(dl, ui::font_semibold(), 14, x + 18, y + 196, match_hud::palette_colour(11, 1),
                  match_hud::mission_bottom_line(info.target_label, world.room.target, world.room.minutes, info.rounds),
                  0, true);
}

}  // namespace lkv
