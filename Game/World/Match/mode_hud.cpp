// The mode's objective line and its status column (work bars, the bomb timer, the strongholds,
// the event feed, the rage bar) and the horror-item panel: pure readers of the mode state.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "Engine/Core/strings.h"
#include "Engine/Platform/input.h"
#include "Game/Client/App/app.h"
#include "Game/Data/Maps/map.h"
#include "Game/Rules/horror.h"
#include "Game/Rules/modes.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/hud_draw.h"
#include "Game/World/Match/local_actions.h"

namespace lkv {

namespace {

constexpr int32_t kLongestShown = 359999;  // 99:59:59

}  // namespace

// With no map loaded this is 0, which objective_text() treats as plain elimination.
uint8_t GameWorld::mission_kind() const { return map ? MapTraits::of(*map).objective : 0; }

// Rounds up, so a clock reaches 0 only when the time is really gone: 0.001 gives 1 and 10.2 gives
// 11. The negated test also sends NaN to 0, and the cap comes before the cast because converting a
// huge or infinite float to an integer is undefined.
int32_t GameWorld::whole_seconds(float seconds) {
    if (!(seconds > 0)) return 0;
    if (seconds >= float(kLongestShown)) return kLongestShown;
    return int32_t(std::ceil(seconds));
}

// Rounding happens before the split, so 59.5 becomes 60 and shows "1:00", never "0:60". Minutes
// don't roll into hours: the cap reads "5999:59".
std::string GameWorld::bomb_timer_text(float seconds) {
    const int32_t whole = whole_seconds(seconds);
    return eng::format("%d:%02d", int(whole / 60), int(whole % 60));
}

// Covers A (0) to Z (25); from 26 on the result is '?', so an odd index still prints one readable
// character.
char GameWorld::site_letter(uint8_t index) { return index <= 25 ? char('A' + index) : '?'; }

// Builds the line from the current state without changing it. An empty string means the mode has
// no line, and draw_mode_status() then leaves no gap for it.
std::string GameWorld::objective_text() const {
    const unsigned target = room.target;
    const ModeSoldier* mine = mode_soldier(local_id);
    switch (room.mode) {
        case ModeTeamBattle: {
            const std::string object = objective_name(room.map);
            // Every side but blue gets the attacker's wording, observers included.
            const bool defends = team == TeamBlue;
            switch (mission_kind()) {
                case MapTraits::BombSites: return defends ? "Hold sites A and B" : "Plant the bomb at site A or B";
                case MapTraits::TakeBack:
                    return defends ? "Keep the " + object + " from them" : "Take the " + object + " back to your base";
                case MapTraits::Escape:
                    return eng::format("%s: %u of %u out", defends ? "Stop them escaping" : "Break through and escape",
                                       unsigned(escaped_count()), unsigned(escapes_needed()));
                case MapTraits::BringHomeFirst: return "Bring the " + object + " to your base first";
                default: return "Eliminate the enemy";
            }
        }
        case ModeTeamDeathmatch:
        case ModeTeamSlayer: return eng::format("First side to %u points", target);
        case ModeSingleBattle: return eng::format("First to %u kills", target);
        case ModeSniper: return eng::format("First side to %u kills", target);
        case ModeCaptureCaptain:
            return mine && mine->role == ModeRoleCaptain ? "You are the captain: stay alive" : "Bring down their captain";
        case ModeCaptain: {
            int standing[2] = {0, 0};
            for (const ModeSoldier& m : mode_soldiers) {
                if (m.role != ModeRoleCaptain) continue;
                auto it = soldiers.find(m.id);
                // The team test also guards the array below, which has room for red and blue only.
                // Captains who are dead or not in the roster aren't counted.
                if (it == soldiers.end() || !it->second.alive || it->second.team > TeamBlue) continue;
                ++standing[it->second.team];
            }
            return eng::format("Captains standing: red %d, blue %d", standing[0], standing[1]);
        }
        case ModeHorror:
            if (!undead_have_come())
                return eng::format("A rotten smell of the undead... %d", int(whole_seconds(undead_countdown())));
            // Once the undead have come, this mode shows the same head count as ModeHorror2.
            [[fallthrough]];
        case ModeHorror2:
            return eng::format("Humans %u   Undead %u", unsigned(humans_alive()), unsigned(undead_alive()));
        case ModeOccupy:
            return team == TeamBlue ? "Hold the missile consoles" : "Take both missile consoles, or bring the sample to one";
        case ModePirate: return eng::format("Hold the strongholds: first side to %u", target);
        default: return {};
    }
}

// y is a running cursor: each part draws at it and moves it down by its own height, so the order
// of the blocks is their order on screen, and a part with nothing to show takes no space.
void GameWorld::draw_mode_status(double now, float top) const {
    if (!ImGui::GetCurrentContext()) return;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const float cx = ui::canvas_width() / 2;
    float y = top;
    ImFont* semibold = ui::font_semibold();

    const std::string objective = objective_text();
    if (!objective.empty()) {
        // The dark copy one unit down and right is the shadow, so it has to be drawn before the
        // text.
        hud::text(list, semibold, 15, cx + 1, top + 1, 0xc8000000u, objective);
        hud::text(list, semibold, 15, cx, top, hud::colour(hud::Lemon), objective);
        y += 22;
    }
    // Progress that isn't finite counts as 0 and the rest is clamped, so the fill stays in its
    // 256-wide track. At 0.5 it is 128 wide and ends exactly at cx.
    auto bar = [&](const std::string& caption, float progress, uint32_t c) {
        const float p = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
        hud::rect(list, cx - 130, y, cx + 130, y + 14, 0xaa000000u);
        hud::rect(list, cx - 128, y + 2, cx - 128 + 256 * p, y + 12, c);
        hud::text(list, semibold, 12, cx, y + 15, hud::colour(hud::Light), caption);
        y += 34;
    };
    // Differs from actor_text() in that an unknown soldier gives an empty name, not "Someone".
    auto worker = [&](uint32_t id) {
        if (id != 0 && id == local_id) return std::string("You");
        auto it = soldiers.find(id);
        return it == soldiers.end() ? std::string() : it->second.name;
    };

    for (const ModeEntry& e : mode_entries) {
        switch (e.kind) {
            case 1:
                // State 1 is a bomb being set, 2 a set bomb and 3 a set bomb being made safe. The
                // clock runs in both 2 and 3, with the worker's bar under it in 3.
                if (e.state == 1) {
                    bar(worker(e.value) + " setting the bomb at site " + site_letter(e.index), e.b, hud::colour(hud::Red));
                } else if (e.state == 2 || e.state == 3) {
                    const int32_t left = whole_seconds(e.seconds_left);
                    // For the last ten seconds the colour alternates every quarter second, two
                    // blinks a second.
                    const uint32_t c = left <= 10 && std::fmod(now, 0.5) < 0.25 ? hud::colour(hud::Amber) : hud::colour(hud::Red);
                    hud::picture_at(list, hud::picture("inf/bomb.bmp"), cx - 70, y - 1, 30);
                    hud::text(list, ui::font_display(), 28, cx + 10, y, c, bomb_timer_text(e.seconds_left));
                    y += 36;
                    if (e.state == 3) bar(worker(e.value) + " making it safe", e.b, hud::colour(hud::Blue));
                }
                break;
            case 2:
                if (e.state == 2 && e.team == TeamBlue && e.b > 0) bar("Sending it home", e.b, hud::colour(hud::Blue));
                break;
            case 4:
                // A console on team 0 has no bar. The small threshold hides progress that has
                // barely begun, and NaN fails the comparison too.
                if (e.team != 0 && e.b > 0.01f) bar(std::string("Console ") + site_letter(e.index), e.b, hud::colour(hud::Red));
                break;
            case 7:
            case 8:
                // A value of 0 means nobody is at work on it.
                if (e.value != 0 && e.b > 0.01f)
                    bar(worker(e.value) + (e.kind == 7 ? " rescuing the girl" : " opening the treasure"), e.b,
                        hud::colour(hud::Gold));
                break;
            default: break;
        }
    }

    if (room.mode == ModePirate) {
        // Discs are 60 apart, so three of them sit at cx - 60, cx and cx + 60.
        float x = cx - 60;
        const float centre_y = y + 12;
        for (const ModeEntry& e : mode_entries) {
            if (e.kind != 5) continue;
            const uint32_t owner = e.team == TeamRed ? hud::colour(hud::Red) : e.team == TeamBlue ? hud::colour(hud::Blue) : 0xff8c9696u;
            hud::disc(list, x, centre_y, 12, 0xaa000000u, 24);
            hud::disc(list, x, centre_y, 10, owner, 24);
            // The low byte of value holds the side that is capturing; TeamNone or full progress
            // draws no ring.
            const uint8_t capturing = uint8_t(e.value & 0xff);
            const float p = std::isfinite(e.b) ? std::clamp(e.b, 0.0f, 1.0f) : 0.0f;
            if (capturing != TeamNone && p < 1) {
                // The ring starts at twelve o'clock, which is -pi/2, and runs clockwise because y
                // points down. A quarter of progress ends at angle 0, three o'clock.
                list->PathArcTo(ui::to_screen(x, centre_y), ui::scaled(14), -1.5708f, p * 6.2832f - 1.5708f, 24);
                list->PathStroke(capturing == TeamRed ? hud::colour(hud::Red) : hud::colour(hud::Blue), 0, ui::scaled(3));
            }
            x += 60;
        }
        y += 30;
    }

    for (const FeedLine& line : event_feed) {
        const double age = now - line.time;
        // Old lines are skipped here, not removed, as this method is const.
        if (!(age <= 6)) continue;
        // Full strength for five seconds, then a one-second fade: at age 5.5 the factor is 0.5.
        const float f = float(std::clamp(6 - age, 0.0, 1.0));
        hud::text(list, semibold, 14, cx + 1, y + 1, hud::with_alpha(0xff000000u, f * 200 / 255), line.text);
        hud::text(list, semibold, 14, cx, y, hud::with_alpha(line.colour, f), line.text);
        y += 19;
    }

    if (room.mode == ModeTeamSlayer && alive) {
        const ModeSoldier* mine = mode_soldier(local_id);
        const bool raging = mine && (mine->effects & 0x4);
        // Three counts fill the bar, so two fill about 127 of its 190 units. While raging it is
        // shown full whatever the count.
        const float fill = raging ? 1.0f : rage_count() / 3.0f;
        const float d = ui::canvas_height() - 158;
        hud::text(list, ui::font_display(), 15, 24, d - 18, raging ? hud::colour(hud::Red) : hud::colour(hud::Grey),
                  raging ? "RAGE" : "Rage", 0);
        hud::rect(list, 24, d, 214, d + 10, 0xc8282828u);
        hud::rect(list, 24, d, 24 + 190 * std::min(fill, 1.0f), d + 10, raging ? 0xff1e3ce6u : 0xe6192896u);
    }
}

void GameWorld::draw_horror_items(double) const {
    if (!ImGui::GetCurrentContext()) return;
    if ((room.mode != ModeHorror && room.mode != ModeHorror2) || replaying) return;
    const std::array<uint16_t, 7>& counts = app->session.horror_items;
    if (std::all_of(counts.begin(), counts.end(), [](uint16_t c) { return c == 0; })) return;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const float x = ui::canvas_width() - 66;
    // Half of four slots at 52 each is 104, so the human column is centred on the screen's middle.
    float y = ui::canvas_height() * 0.5f - 104;
    auto key_label = [this](int action) {
        // Code 0 means the action has no key bound.
        const uint32_t code = app->settings.bindings[size_t(action)];
        return code ? eng::key_name(code) : std::string("-");
    };
    auto slot = [&](uint8_t item, const std::string& label) {
        // The item number indexes both the counts and horror_item(), so the two must keep the same
        // order. An empty slot is still drawn, in grey.
        const uint16_t count = counts[item];
        hud::rect(list, x, y, x + 46, y + 46, 0xa0000000u, 4);
        hud::picture_at(list, hud::picture(horror_item(item).icon), x + 23, y + 5, 36, count ? 0xffffffffu : 0xff5a5a5au);
        hud::text(list, ui::font_semibold(), 11, x + 3, y + 1, hud::colour(hud::Gold), label, 0);
        hud::text(list, ui::font_semibold(), 12, x + 43, y + 30, hud::colour(count ? hud::Light : hud::Grey),
                  std::to_string(unsigned(count)), 2);
        y += 52;
    };
    // The same three item keys serve both sides: items 4 to 6 for the undead, 1 to 3 for humans.
    // Item 0 belongs to humans and has no key, hence "auto".
    if (undead_view()) {
        for (int k = 0; k < 3; ++k) slot(uint8_t(4 + k), key_label(InItem1 + k));
    } else {
        slot(0, "auto");
        for (int k = 0; k < 3; ++k) slot(uint8_t(1 + k), key_label(InItem1 + k));
    }
}

}  // namespace lkv
