// The frame every lobby-side page shares: the page cache, the marquee, the canvas backdrop and
// bottom bar of the canvas screens.
#include <imgui.h>

#include <algorithm>
#include <map>

#include "Engine/Core/strings.h"
#include "Engine/Render/device.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Lobby/lobby_screens.h"

namespace lkv {

// Keeps the lobby's page sheets and draws the text that frames them. cached_sheet returns a
// reference into the sheets map of LobbyState; it stays valid as further sheets are added. Until
// the loader is done the entry exists but is not loaded, and a later call with the same name loads
// it. The bottom bar and status_right_text share one ping text and add the frame rate when the
// settings ask for it.
ui::Page& cached_sheet(App& app, const char* name) {
    ui::Page& page = lobby_state(app).sheets[name];
    if (!page.loaded && app.loader_done) page.load(app.client_folder, name);
    return page;
}

void read_ahead_pages(App& app) {
    for (const char* name : {"PageServer", "Page1", "Page2", "Page3"}) cached_sheet(app, name);
}

std::string marquee_text(App& app) {
    const std::string marquee = app.session.shop_config().marquee;
    const std::string banners = running_event_banners(app.session);
    // The ten spaces hold banners and marquee apart once they are joined into one scrolling line.
    return banners.empty() ? marquee : banners + std::string(10, ' ') + marquee;
}

void draw_page_bottom(App& app, float darkness) {
    // Darkness outside 0 to 1 is pulled to the nearer end, so 1.4 draws as 1.
    ui::draw_backdrop(app.ui_art.image(kv1::data::Kind::lobby, "default_bottom.bmp", 1024, 768),
                      std::clamp(darkness, 0.0f, 1.0f));
}

namespace {

// "Ping %d ms" while on a server (below 1 ms shows 0); empty otherwise.
std::string ping_text(App& app) {
    if (app.session.state != Session::OnServer) return {};
    return eng::format("Ping %d ms", std::max(app.session.ping_ms(), 0));
}

}  // namespace

void draw_bottom_bar(App& app, const char* title) {
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const ImVec2 a = ui::to_screen(0, 870), b = ui::to_screen(1600, 900);
    dl->AddRectFilled(a, b, 0xe6030404);
    dl->AddLine(a, ui::to_screen(1600, 870), ui::palette()[4].packed(), ui::scaled(2));
    std::string left = app.session.server_name.empty() ? std::string(kProductTitle) : app.session.server_name;
    if (title && *title) left += std::string("  \xC2\xB7  ") + title;
    ui::draw_text(dl, ui::font_semibold(), 14, 16, 876, ui::palette()[9].packed(), left, 0, true);
    ui::scroll_text(dl, marquee_text(app), 480, 875, 640, 15);
    std::string right = ping_text(app);
    if (!right.empty()) right += "   ";
    if (app.settings.show_fps) {
        // While there is no device the name of the automatic kind is shown, so a null pointer is
        // not followed.
        right += eng::format("%.0f FPS   %s", double(app.fps), eng::renderer_name(app.device ? app.device->kind() : eng::DeviceKind::automatic));
    }
    ui::draw_text(dl, ui::font_regular(), 13, 1584, 877, ui::palette()[13].packed(), right, 2, true);
}

std::string status_right_text(App& app) {
    std::string right = ping_text(app);
    if (app.settings.show_fps) {
        // The gap goes in only after a ping, so off a server the text starts with the frame rate.
        right += eng::format("%s%.0f FPS  %s", right.empty() ? "" : "   ", double(app.fps),
                             eng::renderer_name(app.device ? app.device->kind() : eng::DeviceKind::automatic));
    }
    return right;
}

}  // namespace lkv
