// The App's side of the interface kit: installing the theme's fonts, art and click sound, the
// kit's per-frame calls, and where notices go on each screen.
#include <imgui.h>

#include <algorithm>

#include "Engine/UI/Widgets/notifications.h"
#include "Game/Client/App/app.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/tour_sink.h"

namespace lkv {

void App::install_ui_kit() {
    ui_art.device = device;
    ui_art.client_folder = &client_folder;
    ui_art.clan_marks = &clan_marks;
    ui::set_kit_context(&ui_kit);
    ui::set_art(&ui_art);
    ui::set_fonts(ui_layer.fonts);
    ui::set_click_sound([this] { sounds.play_menu(0); });
}

void App::uninstall_ui_kit() {
    // The art's textures go while the device still runs.
    ui_art.image_cache.clear();
    ui_art.sheet_textures.clear();
    ui_art.release_retired();
    if (ui::kit_context() == &ui_kit) ui::set_kit_context(nullptr);
}

void App::ui_kit_frame_start() {
    ui::set_time(now);
    ui::begin_widget_frame(frame_count, autotest_on);
    if (loader_done && !ui_art.uploaded) ui_art.upload_sheets(device);
}

void App::ui_kit_frame_end() {
    // The frame's draw lists are rendered: pictures replaced during it can go.
    ui_art.release_retired();
}

void App::ui_kit_screen_changed() {
    ui::forget_timers(screen_name(screen));
    if (screen == Screen::channels || screen == Screen::lobby) {
        Tessel::ClearNotifications();
        // Notices become local lines of the lobby chat, shown by the chat box.
        ui::set_toast_handler([this](ui::Toast, const std::string& text) {
            proto::ChatLine line;
            line.scope = proto::ChatLocal;
            line.text = text;
            std::deque<TimedChatLine>& chat = session.lobby_chat;
            while (chat.size() >= Session::kChatLinesMax) chat.pop_front();
            ++session.chat_revision;
            chat.push_back(TimedChatLine{std::move(line), now});
        });
    } else {
        ui::set_toast_handler(nullptr);
    }
}

void App::post_notice(int kind, const std::string& text, bool /*secret*/) {
    ui::notify(ui::Toast(std::clamp(kind, 0, 3)), "%s", text.c_str());
}

}  // namespace lkv
