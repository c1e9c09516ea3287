// One frame of the main loop, the screen change and the screen dispatcher.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "Engine/Core/clock.h"
#include "Engine/Core/files.h"
#include "Engine/Core/image_codec.h"
#include "Engine/Core/log.h"
#include "Engine/UI/Widgets/notifications.h"
#include "Game/Client/App/app.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"

namespace lkv {

// Plays one frame as a fixed chain of steps that share state: the clock sets the time and step
// that later steps read, then the picture is sized, pad input is folded into the window's input,
// the session and world advance, and the current screen is drawn and presented. The screen value
// decides which page, match picture and groups of windows appear. Leaving a match and taking
// screenshots are only requested while drawing and carried out once the UI frame has ended, before
// the picture is presented.
double App::begin_frame_clock(double clock) {
    // A stall (a load, a debugger) is a frame of over a second and over four times the one
    // before it: it plays as a second. Frames that are all that slow play whole, or a slow
    // machine would watch x8 at a fraction of its speed.
    constexpr double kStallStep = 1.0, kStallFactor = 4.0;
    const double elapsed = std::max(clock - last_frame, 0.0);
    // After a 0.02 s frame the limit is 1 s, so a 3 s stall plays as 1 s. After a 0.5 s frame the
    // limit is 2 s, so a 1.5 s frame plays whole.
    const double longest = std::max(kStallStep, kStallFactor * last_frame_length);
    now = clock;
    // The shared step stops at 0.1 s so that movement never leaps, while the replay gets the
    // longer returned step: a 0.4 s frame after a 0.3 s one gives 0.1 here and 0.4 there.
    dt = float(std::min(elapsed, 0.1));
    last_frame = clock;
    // The uncapped length is kept, so a second 3 s frame in a row is measured against a limit of
    // 12 s and plays whole.
    last_frame_length = elapsed;
    return std::min(elapsed, longest);
}

void App::frame() {
    const double cpu_start = eng::thread_cpu_seconds();
    const double replay_step = begin_frame_clock(eng::clock_seconds());
    // A running average that moves a twentieth of the way to each new sample: from 60, a 0.02 s
    // frame (50 a second) gives 59.5. The floor on dt avoids a division by zero when the clock has
    // not moved.
    fps = fps <= 0 ? 60.0f : fps + (1.0f / std::max(dt, 0.0001f) - fps) * 0.05f;
    frame_count += 1;

    if (!windowless && window.take_resized()) device->resize(window.width, window.height);
    update_render_size();
    // Comes after the clock, as pointer speed depends on dt, and before the copy below, as the pad
    // can move test_pointer.
    pad_to_ui();
    // A tour's pointer is the UI's, whether the tour put it there or the pad moved it.
    if (autotest_on && options.drive.empty()) {
        ui_layer.synthetic_pointer[0] = test_pointer[0];
        ui_layer.synthetic_pointer[1] = test_pointer[1];
    }
    // Back to the base game after joining a server without packs, before anything uses content.
    if (pack_mount && pack_mount->remount_requested()) unmount_packs();
    session.pump(now);
    if (!mixer.has_output()) mixer.advance_silent(dt);
    handle_session_events();
    if (screen == Screen::replay && watching && world && world->is_ready()) play_replay(replay_step);
    if (world) {
        world->update(dt);
        if (screen == Screen::loading && world->is_ready()) go(Screen::match);
    }
    ui_kit_frame_start();
    sounds.frame += 1;
    const bool quiet_screen = screen == Screen::boot || is_match_screen(screen);
    sounds.set_lobby_music(!quiet_screen && loader_done && settings.lobby_music);

    // Follows the height of the picture inside any bars: 1080 pixels give 1.2, and 450 or fewer
    // give 0.5.
    const float scale = std::max(display_rect[3] / 900.0f, 0.5f);
    const float clear[4] = {0, 0, 0, 1};
    device->begin_frame(clear);
    eng::TargetRef back{device->back_buffer(), 0};
    device->set_targets(std::span<const eng::TargetRef>(&back, 1), eng::TargetRef{});
    device->set_viewport({0, 0, float(device->width), float(device->height)});
    // The whole back buffer is cleared, so the area outside display_rect stays black when there
    // are bars.
    device->clear_colour(back, clear);
    // The match picture under the HUD the UI draws, once the world is ready (the loading screen
    // has just gone to the match when it became so).
    if (is_match_screen(screen) && world && world->is_ready() && frame_pipe && frame_pipe_ok) {
        const float match_clear[4] = {0.02f, 0.02f, 0.018f, 1};
        frame_pipe->begin(frame_settings(), match_clear);
        world->render(now);
        frame_pipe->finish();
        // The back buffer and full viewport are set again after the match passes, so the UI draws
        // over the whole window.
        device->set_targets(std::span<const eng::TargetRef>(&back, 1), eng::TargetRef{});
        device->set_viewport({0, 0, float(device->width), float(device->height)});
    }

    ui_layer.begin_frame(scale);
    ui_layer.top_margin = is_match_screen(screen) ? 0 : 80.0f * scale;
    draw_screen();
    // A drive script takes the place of the tour even with autotest_on set. Either runs inside the
    // UI frame, after the screen has been drawn.
    if (!options.drive.empty()) {
        if (screens.drive) screens.drive(*this);
    } else if (autotest_on && screens.tour) {
        screens.tour(*this);
    }
    ui::end_edit_frame();
    ui_layer.end_frame();
    ui_kit_frame_end();

    // Dropping the world waits until here because the match picture and the screen's windows may
    // still use it earlier in the frame.
    if (leave_requested) take_leave();
    // The picture is read back before present, while the back buffer still holds this frame.
    // Clearing the name makes one request give one file.
    if (!autotest_shot.empty()) {
        const std::filesystem::path folder = options.autotest.empty() ? "." : options.autotest;
        save_screenshot(folder / (autotest_shot + ".png"));
        autotest_shot.clear();
    }
    if (!screenshot_name.empty()) {
        const std::filesystem::path folder = options.run_folder().empty() ? "." : options.run_folder();
        save_screenshot(folder / (screenshot_name + ".png"));
        screenshot_name.clear();
    }
    if (!screenshot_path.empty()) {
        save_screenshot(screenshot_path);
        screenshot_path.clear();
    }
    const double cpu_before_present = eng::thread_cpu_seconds();
    device->present();
    const double present_cpu = eng::thread_cpu_seconds() - cpu_before_present;
    // Stamped with the time they go out: the frame's own length is no part of the round trip.
    session.flush(eng::clock_seconds());
    window.input.end_frame();

    // Measured before the limiter below sleeps, so its rest does not count as the cost of the
    // server list.
    if (screen == Screen::servers) {
        list_frame_cpu += eng::thread_cpu_seconds() - cpu_start;
        list_present_cpu += present_cpu;
        list_frame_wall += eng::clock_seconds() - now;
        list_frames += 1;
    }
    if (!settings.vsync && settings.max_fps > 0) {
        // The time left of the frame's share, counted from its start: at 100 frames a second with
        // 7 ms used, it sleeps 3 ms. With vsync on, this limit is not applied.
        const double rest = 1.0 / settings.max_fps - (eng::clock_seconds() - now);
        if (rest > 0) eng::sleep_precise(rest);
    }
}

void App::take_leave() {
    leave_requested = false;
    if (!windowless) window.set_relative_mouse(false);
    drop_world();
    // Queued match messages go with the world they were meant for, so the next match does not
    // start on them.
    session.match_queue.clear();
    const bool on_server = session.state == Session::OnServer;
    // Goes back one level at most: to the room if there still is one, to the lobby if only the
    // server remains, otherwise to the server list.
    go(on_server && session.room_state ? Screen::room : on_server ? Screen::lobby : Screen::servers);
}

void App::go(Screen next) {
    // Asking for the current screen changes nothing, so screen_since keeps the time of the real
    // change and window focus is not lost.
    if (next == screen) return;
    eng::log::print(eng::log::info, "Screen: %s -> %s", screen_name(screen), screen_name(next));
    screen = next;
    screen_since = now;
    // Focusing no window keeps keyboard input from staying with a window of the screen just left.
    // There may be no UI context yet.
    if (ImGui::GetCurrentContext()) ImGui::SetWindowFocus(nullptr);
    ui_kit_screen_changed();
}

// Works out two separate things: render_size, the pixels of the picture, and display_rect, where
// that picture lands in the window.
void App::update_render_size() {
    // A window can have no area, for example when minimised; at least one pixel keeps the ratios
    // below finite.
    const int32_t W = std::max(window.width, 1), H = std::max(window.height, 1);
    int32_t w = W, h = H;
    bool bars = settings.scaling == 1;
    bool whole = window.mode == 1;
    if (whole && settings.full_width > 0 && settings.full_height > 0) {
        w = settings.full_width;
        h = settings.full_height;
    }
    // A picture size from the options overrides the settings, and counts as full screen even in a
    // window so that its bars can apply.
    if (options.picture_width > 0 && options.picture_height > 0) {
        w = options.picture_width;
        h = options.picture_height;
        whole = true;
        bars = options.bars != 0;
    }
    w = std::clamp(w, 320, 8192);
    h = std::clamp(h, 200, 8192);
    render_size[0] = w;
    render_size[1] = h;
    display_rect[0] = 0;
    display_rect[1] = 0;
    display_rect[2] = float(W);
    display_rect[3] = float(H);
    // Without bars display_rect stays the whole window, and a picture of another shape is
    // stretched to fill it.
    if (whole && bars) {
        const float a = float(w) / float(h);
        float cw = 0, ch = 0;
        // Fits the picture to the side that runs out first: 1024x768 in a 1920x1080 window would
        // need 1440 rows at full width, so it becomes 1440x1080 and starts at x = 240.
        if (float(H) < float(W) / a) {
            cw = a * float(H);
            ch = float(H);
        } else {
            cw = float(W);
            ch = float(W) / a;
        }
        display_rect[0] = std::floor((float(W) - cw) / 2);
        display_rect[1] = std::floor((float(H) - ch) / 2);
        display_rect[2] = std::floor(cw);
        display_rect[3] = std::floor(ch);
    }
    ui::fit_canvas(float(W), float(H), {display_rect[0], display_rect[1], display_rect[2], display_rect[3]});
}

void App::pad_to_ui() {
    constexpr uint32_t kA = 0x1000, kB = 0x2000, kX = 0x4000, kStart = 0x10;
    pads.poll();
    // An unfocused window ignores the pad, so play in another program does not press buttons here;
    // a simulated pad is exempt.
    pad_ui_active = settings.pad && pads.connected && (window.focused || pads.simulated);
    // In match play the pad drives the soldier, not the pointer.
    const bool in_match_play = world && world->is_ready() && world->takes_input();
    // While pad_capture is zero or more, presses reach neither the keys nor the pointer, so the
    // button being captured does not also act.
    const bool capture_free = ui_state->pad_capture < 0;
    const bool live = pad_ui_active && capture_free;

    // START and B act as Escape; A and X as the left and right mouse buttons of the game's
    // input. The UI library takes the pad through the UI layer at its next frame (navigation,
    // and A and X as its pointer buttons).
    const bool start = live && (pads.buttons & kStart) != 0;
    // START works in match play too, but A, B and X act on the UI only outside it.
    const bool pointer_mode = live && !in_match_play;
    const bool b = pointer_mode && (pads.buttons & kB) != 0;
    const bool a = pointer_mode && (pads.buttons & kA) != 0;
    const bool x = pointer_mode && (pads.buttons & kX) != 0;
    // Only changes are sent, so an idle pad does not release a key held on the keyboard each
    // frame. If the pad stops being live while a button is held, the value turns false and the
    // release still goes out.
    if (start != pad_start_down) {
        pad_start_down = start;
        window.input.set_key(27, start);
    }
    if (b != pad_b_down) {
        pad_b_down = b;
        window.input.set_key(27, b);
    }
    if (a != pad_a_down) {
        pad_a_down = a;
        window.input.set_mouse_button(0, a);
    }
    if (x != pad_x_down) {
        pad_x_down = x;
        window.input.set_mouse_button(1, x);
    }
    if (pointer_mode) {
        const float W = float(std::max(window.width, 1)), H = float(std::max(window.height, 1));
        const float m = std::sqrt(pads.lx * pads.lx + pads.ly * pads.ly);
        if (m > 0.01f) {
            // Full tilt moves 1500 pixels a second at a window height of 900. The tilt counts
            // again when the step is multiplied by the axis, so half tilt moves at a quarter of
            // that, 375, which helps fine aiming.
            const float step = std::min(m, 1.0f) * (H / 900.0f * 1500.0f) * dt;
            // The position is kept with its fraction, as slow movement of less than a pixel a
            // frame would otherwise be lost. A negative x means no position has been set yet.
            float sx = pad_pointer[0], sy = pad_pointer[1];
            if (autotest_on) {
                if (sx < 0) {
                    sx = W / 2;
                    sy = H / 2;
                }
            } else {
                float cx = 0, cy = 0;
                // A real cursor more than 1.5 pixels from the last pad position was moved by
                // something else, such as the mouse, so the pad carries on from there. Smaller
                // gaps count as rounding and keep the stored fraction.
                if (window.cursor_pos(cx, cy) &&
                    (sx < 0 || std::fabs(std::floor(sx) - cx) > 1.5f || std::fabs(std::floor(sy) - cy) > 1.5f)) {
                    sx = cx;
                    sy = cy;
                } else if (sx < 0) {
                    sx = W / 2;
                    sy = H / 2;
                }
            }
            pad_pointer[0] = std::clamp(sx + pads.lx * step, 0.0f, W - 1);
            // Stick up is positive while screen rows grow downwards, hence the minus.
            pad_pointer[1] = std::clamp(sy - pads.ly * step, 0.0f, H - 1);
            if (autotest_on) {
                ui_layer.synthetic_pointer[0] = test_pointer[0] = pad_pointer[0];
                ui_layer.synthetic_pointer[1] = test_pointer[1] = pad_pointer[1];
            } else {
                window.set_cursor_pos(pad_pointer[0], pad_pointer[1]);
            }
        }
        // Scaled by dt so that scrolling speed does not depend on the frame rate: full tilt gives
        // 14 wheel units a second.
        const float wheel = std::fabs(pads.ry) > 0.01f ? pads.ry * 14.0f * dt : 0.0f;
        if (wheel != 0) window.input.wheel += wheel;
        ui_layer.pad = eng::PadState{.buttons = pads.buttons,
                                     .lx = pads.lx,
                                     .ly = pads.ly,
                                     .rx = pads.rx,
                                     .ry = pads.ry,
                                     .lt = pads.lt,
                                     .rt = pads.rt,
                                     .family = pads.family};
        ui_layer.pad_wheel = wheel;
    } else {
        // With no pad state the UI does not navigate by pad during match play, a capture or loss
        // of focus.
        ui_layer.pad.reset();
        ui_layer.pad_wheel = 0;
    }

    const float strength =
        pad_ui_active && settings.pad_vibration && rumble_until > now ? rumble_strength : 0.0f;
    // The pad is told only when the strength changes; the change to zero once rumble_until has
    // passed is what stops the motors.
    if (strength != rumble_sent) {
        pads.rumble(0.6f * strength, strength);
        rumble_sent = strength;
    }
}

ScreenTable placeholder_screens() {
    ScreenTable t;
    // draw_screen indexes this list by the value of Screen, so the entries must stay in the order
    // of that enum.
    t.pages = {
        [](App& app) { placeholder_screen(app, "Starting###boot"); },
        [](App& app) { placeholder_screen(app, "Servers###servers"); },
        [](App& app) { placeholder_screen(app, "Code name###codename"); },
        [](App& app) { placeholder_screen(app, "Channels###channels"); },
        [](App& app) { placeholder_screen(app, "Lobby###lobby"); },
        [](App& app) { placeholder_screen(app, "Room###room"); },
        [](App& app) { placeholder_screen(app, "Shop###shop"); },
        nullptr,  // loading, match and result: the match layer's
        nullptr,
        nullptr,
        [](App& app) { placeholder_screen(app, "Replay###replay"); },
        [](App& app) { placeholder_screen(app, "Recordings###recordings"); },
    };
    // One bit per screen, so a group can name several: the screen with value 3 is 8.
    const auto bit = [](Screen s) { return 1u << uint32_t(s); };
    t.groups[size_t(ModalGroup::options)].exclusive = true;
    t.groups[size_t(ModalGroup::staff)].on_server = true;
    ScreenGroup& social = t.groups[size_t(ModalGroup::social)];
    social.exclusive = true;
    social.screens = bit(Screen::channels) | bit(Screen::lobby) | bit(Screen::room) | bit(Screen::shop) |
                     bit(Screen::recordings);
    t.groups[size_t(ModalGroup::prompts)].exclusive = true;
    // Written as what is left out, so a newly added screen gets this group without a change here.
    t.groups[size_t(ModalGroup::travel)].screens = ~(bit(Screen::boot) | bit(Screen::codename));
    return t;
}

// Keeps entries sorted by rank, with equal ranks in the order they were added: adding rank 10 to
// 10, 20 puts it between them. In an exclusive group this order decides which open window wins.
void ScreenTable::add(ModalGroup group, const ScreenEntry& entry) {
    std::vector<ScreenEntry>& list = groups[size_t(group)].entries;
    const auto after = std::find_if(list.begin(), list.end(),
                                    [&](const ScreenEntry& e) { return e.rank > entry.rank; });
    list.insert(after, entry);
}

bool ScreenTable::has_window(bool UiState::*flag) const {
    for (const ScreenGroup& group : groups) {
        for (const ScreenEntry& e : group.entries) {
            // Compares which member of UiState the entry is tied to, not its value, so a window
            // that is closed now is found as well.
            if (e.flag == flag) return true;
        }
    }
    return false;
}

void App::draw_screen() {
    const size_t index = size_t(screen);
    // A screen may have an empty slot; its groups of windows are still handled below.
    if (index < screens.pages.size() && screens.pages[index]) screens.pages[index](*this);
    const UiState& ui = *ui_state;
    for (const ScreenGroup& group : screens.groups) {
        const bool shown = (group.screens >> index & 1) != 0 &&
                           (!group.on_server || session.state == Session::OnServer);
        for (const ScreenEntry& e : group.entries) {
            // Steps run even for a hidden group, which they learn from shown, and before any
            // window of the group is drawn, so a flag a step changes counts in this same frame.
            if (e.step) e.step(*this, shown);
        }
        if (!shown) continue;
        for (const ScreenEntry& e : group.entries) {
            // The flag and the open test must both agree where present; an entry with neither is
            // always open.
            if ((e.flag && !(ui.*e.flag)) || (e.open && !e.open(*this))) continue;
            bool drawn = false;
            if (e.draw) {
                e.draw(*this);
                drawn = true;
            } else if (e.modal) {
                // A modal reports whether it really drew, so one that returns false leaves its
                // turn to the next entry of an exclusive group.
                drawn = e.modal(*this);
            }
            if (drawn && group.exclusive) break;
        }
    }
}

// True means the picture was read back and handed to the writer, not that the file exists; a later
// failure to encode or write shows only in the log.
bool App::save_screenshot(const std::filesystem::path& path) {
    eng::Image picture;
    if (!device->read_back(picture)) {
        eng::log::print(eng::log::warn, "Screenshot failed");
        return false;
    }
    if (!picture_writer) picture_writer = std::make_unique<eng::fs::FileTask>();
    // The job owns the moved pixels and a copy of the path, so the caller may clear its own name
    // at once, as frame does.
    picture_writer->call([picture = std::move(picture), path] {
        const std::vector<uint8_t> png = eng::image::encode_png(picture);
        std::error_code ec;
        // The error code keeps a failed folder creation from throwing.
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
        if (png.empty() || !eng::fs::write_atomic(path, png)) {
            eng::log::print(eng::log::warn, "Screenshot failed");
            return false;
        }
        eng::log::print(eng::log::info, "Screenshot: %s", path.string().c_str());
        return true;
    });
    return true;
}

bool App::save_settings() {
    // Test runs leave the settings file alone unless one was given, and report success so callers
    // do not treat the skipped write as a failure.
    if (test_mode && !options.settings_given) return true;
    if (!write_settings(settings, settings_file)) {
        eng::log::print(eng::log::warn, "Could not write %s", settings_file.string().c_str());
        return false;
    }
    return true;
}

}  // namespace lkv
