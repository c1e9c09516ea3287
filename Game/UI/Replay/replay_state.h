#pragma once
// What the replay layer keeps while the App lives (local to the layer).
#include <string>
#include <vector>

#include "Game/Client/App/app.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Replay/recordings.h"

namespace lkv {

struct ReplayState : ScreenLayerState {
    RecordingCache cache;
    RecordingRequest request;
    // The timeline while the player drags it: where the knob is held (the seek waits for the
    // release, so a drag resets the world once, not every frame).
    bool dragging = false;
    float drag_value = 0;
    // The merged list and the page's rows, kept while what they were built from stays the same
    // (the cache's rebuild and the server's list, at most 100 entries, compared whole).
    struct Rows {
        bool built = false;
        uint64_t cache_generation = 0;
        bool server_listed = false;
        std::string server_name;
        std::vector<proto::ReplayEntry> server;
        std::vector<RecordingRow> rows;
        std::vector<ui::ListRow> list;
        // The picked row found in them for a match id and key (-1: none), while both stay, with
        // its details text and memo key once made (made: they are that row's).
        struct Picked {
            bool found = false;
            uint32_t match = 0;
            std::string key;
            int index = -1;
            bool made = false;
            std::string about, memo_key;
        } picked;
    } rows;
};

ReplayState& replay_state(App& app);
// The merged list, rebuilt only when the cache or the server's list changed.
const std::vector<RecordingRow>& current_recordings(App& app);

}  // namespace lkv
