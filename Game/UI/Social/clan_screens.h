#pragma once
// Inside the social layer: the emblem maker, clans, ID card and clan invitation windows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Game/Client/Web/social.h"
#include "Game/UI/Social/emblem_renderer.h"

namespace lkv {

class App;

// The clan directory's rows as last drawn: each row's texts with the numbers they were made
// from, made again only when those change; and the picked clan's row, looked for again only when
// the pick or the row found for it changed.
struct ClanDirectoryTexts {
    struct Row {
        bool made = false;
        uint32_t wins = 0, losses = 0, draws = 0, points = 0;
        uint16_t rank = 0, members = 0, online = 0;
        std::string owner;
        std::string record;  // the rank and results, or the owner for a clan that has not fought
        std::string members_text, online_text;
    };
    std::vector<Row> rows;
    std::string picked_name;
    int picked = -1;
};

// What those windows keep while the App lives.
struct ClanScreensState {
    EmblemRenderer renderer;  // its scratch lists, reused by every emblem drawn
    ClanDirectoryTexts directory;
};

// The renderer of the App's social layer; null where the layer is not installed.
EmblemRenderer* emblem_renderer(App& app);
// The social layer's clan state; null where the layer is not installed.
ClanScreensState* clan_screens_state(App& app);
// Draws a vector emblem into a page rectangle at opacity 1.
void draw_emblem(App& app, const Emblem& emblem, float left, float top, float right, float bottom);

// The windows, each drawn once a frame by the App's modal groups.
void emblem_modal(App& app);
void clans_window(App& app);
void clan_page(App& app, const proto::ClanState& clan);
bool clan_invitation(App& app);
void id_card_window(App& app);

// The clan directory over x 160..864 between two heights, asked again every 5 s while drawn;
// returns the clan picked, if any.
struct ClansList {
    std::optional<proto::ClanListing> operator()(App& app, float top, float bottom) const;
    static void row(App& app, const proto::ClanListing& clan, float x0, float y0, float x1, float y1);
    // The same, its texts kept in `texts` between frames.
    static void row(App& app, const proto::ClanListing& clan, ClanDirectoryTexts::Row& texts, float x0, float y0,
                    float x1, float y1);
};
inline constexpr ClansList clans_list{};

namespace found_clan {
// One cell of the founding form's picture grid: number 0 is "none".
void row(App& app, int piece, int number, float left, float top, float right, float bottom);
}  // namespace found_clan
namespace members_tab {
void row(App& app, const proto::ClanMember& member, bool own, float x0, float y0, float x1, float y1);
}
namespace applications_tab {
void row(App& app, const proto::ClanApplicant& applicant, int index, float x0, float y0, float x1, float y1);
}
namespace log_tab {
void row(App& app, const proto::ClanLogEntry& entry, float x0, float y0, float x1, float y1);
}

// A two-click button: the first click arms it for 3 s (showing the confirm label), a second click
// within them returns true. The key and name keep each armed button apart.
bool confirm_button(App& app, int id, int key, const std::string& name, float left, float top, float right,
                    float bottom, const char* label, const char* confirm_label, bool enabled, const char* hint);

}  // namespace lkv
