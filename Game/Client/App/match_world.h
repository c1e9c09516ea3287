#pragma once
// The match world as the App holds it. The world (Game/World) sits above the App and reads it;
// the App reaches the world only through this interface and the maker the world's layer puts
// into the App's table, so the App builds and runs without it (no match then starts).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace lkv {

class App;
namespace proto {
struct MatchLoad;
}

class MatchWorldBase {
public:
    virtual ~MatchWorldBase() = default;
    // One frame (dt already clamped to 0..0.1 s): loading until ready, then the match.
    virtual void update(float dt) = 0;
    // For the loading page: 0..1, and the step text.
    virtual float progress() const = 0;
    virtual std::string step_text() const = 0;
    virtual bool is_ready() const = 0;
    // Final: the world will never become ready.
    virtual bool has_failed() const = 0;
    // What the local soldier has done in the match so far, for the tour: alive now, centimetres
    // walked, shots fired and hit claims sent to the server; what the HUD shows.
    struct PlayFigures {
        bool alive = false;
        bool scores_up = false, menu_open = false;  // the score board held, the match menu open
        float walked = 0;
        uint32_t shots = 0, claims = 0;
    };
    virtual PlayFigures play_figures() const { return {}; }
    // One line of the match's state for the tour's log: the round clock and the kill feed.
    virtual std::string state_line() const { return {}; }
    // The soldier takes the player's input this frame (no menu, chat or dialog in the way).
    virtual bool takes_input() const { return false; }
    // Draws the match into the frame pipe's targets, between its begin and finish.
    virtual void render(double /*now*/) {}

    // A recording played back: one recorded message (while skipping, what only shows or sounds
    // in the moment is left out), the world put back to the match's start before the messages
    // are fed again, the match's game mode, and whether the watching camera flies free.
    virtual void feed_recorded(std::span<const uint8_t> /*message*/, uint8_t /*skipping*/) {}
    virtual void reset_for_seek() {}
    virtual uint8_t game_mode() const { return 0; }
    virtual bool free_camera() const { return false; }
};

// Makes a world and sets it up from the load (playback 0 live, 1 a recording).
using MatchWorldMaker = std::unique_ptr<MatchWorldBase> (*)(App& app, const proto::MatchLoad& load,
                                                            uint8_t playback);

}  // namespace lkv
