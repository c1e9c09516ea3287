#pragma once
// Inside the social layer: the emblem maker, clans, ID card and clan invitation windows.
#include <optional>
#include <string>

#include "Game/Client/Web/social.h"
#include "Game/UI/Social/emblem_renderer.h"

namespace lkv {

class App;

// What those windows keep while the App lives.
struct ClanScreensState {
    EmblemRenderer renderer;  // its scratch lists, reused by every emblem drawn
};

// The renderer of the App's social layer; null where the layer is not installed.
EmblemRenderer* emblem_renderer(App& app);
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
