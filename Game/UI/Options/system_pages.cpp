// The "system" tab: its sub-tab strip and the Display, Graphics, Sound and Game pages (the
// Crosshair and Fidelity pages are in look_pages.cpp).
#include <cmath>
#include <cstdio>

#include "Engine/Core/strings.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Options/options_ids.h"
#include "Game/UI/Options/options_logic.h"
#include "Game/UI/Options/options_pages.h"

namespace lkv {

namespace {

// Draws a strip of sub-tabs and the one page chosen from it, with each control bound to the edited
// copy of the settings. system_tab clamps the page number, draws the strip and then calls the
// page, so a click on the strip shows its page in the same frame. Edits wait for the dialog's OK,
// except that graphics_page saves the mark for finding Fidelity at once. The Sound page also plays
// its edited volumes while they are being changed.
const char* const kSystemPages[] = {"Display", "Graphics", "Sound", "Game", "Crosshair", "Fidelity"};
const char* const kDisplayModes[] = {"In a window", "The whole screen"};
// The position is the number kept in Settings::aspect and also the one aspect_of returns, so the
// order has to agree with both.
const char* const kShapes[] = {"Any", "4:3", "5:4", "16:10", "16:9", "21:9"};
const char* const kPictures[] = {"Stretched to fill", "Black bars"};
// Settings keeps the position in this list, not the text, so reordering it would change what a
// stored choice means. The lists of shadows, pictures and voices work the same way.
const char* const kRenderers[] = {"Automatic", "DirectX 12", "DirectX 11", "OpenGL"};
const char* const kShadows[] = {"Off", "Under the feet", "From the sun"};
const char* const kVoices[] = {"English", "German", "Korean", "Spanish"};
const char* const kScopeModes[] = {"Press in, press out", "Hold to look"};
// Here the setting holds the number itself and not its position, which is why these two lists go
// through options_value_choice.
constexpr int32_t kAntialiasing[] = {1, 2, 4, 8};
constexpr int32_t kTextureFilters[] = {1, 2, 4, 8, 16};

void display_page(App& app, Settings& e) {
    ui::bullet(198, 238, 500, "DISPLAY");
    // options_choice works on an index, so the flag is turned into 0 or 1 and written back only on
    // a change.
    int32_t mode = e.display ? 1 : 0;
    if (options_choice(kDisplayMode, 198, 262, 500, "Display", mode, kDisplayModes, true,
                       "In a window, or the whole screen (borderless: no mode change, Alt+Tab is instant).")) {
        e.display = mode == 1;
        // The other mode has its own stored size and its own list of sizes, so the size now in use
        // is fitted at once.
        fit_window_size(app, e);
    }
    if (options_choice(kDisplayShape, 198, 284, 500, "Shape", e.aspect, kShapes, true,
                       "Which sizes the Resolution row offers. Not a setting of its own.")) {
        // The row has already written the new shape into e.aspect; the old size may not have that
        // shape, so it is fitted to the new list.
        fit_window_size(app, e);
    }
    const Size monitor = screen_facts(app).monitor;
    const auto [mw, mh] = monitor;
    // Built after the Display and Shape rows, so that a change made there this frame already shows
    // in the list.
    const std::vector<Size> offered = offered_sizes(app, e);
    const Size current = e.display ? Size{e.full_width, e.full_height} : Size{e.width, e.height};
    const bool resolution_on = resolution_enabled(offered, current);
    ui::label(198, 306, 300, 324, "Resolution", resolution_on ? kLabelOn : kLabelOff);
    const int step = ui::stepper(kDisplaySize, 302, 306, 500, 324, size_text(current, monitor), resolution_on);
    row_hint(198, 306, 500, 324,
             e.display ? "The size the match is drawn at. The lobby and the HUD are always drawn at the screen's own "
                         "size."
                       : "The window's size.");
    if (step != 0) {
        // The step starts from the current size within the offered list, and the result goes only
        // to the pair of the current mode.
        const Size chosen = step_size(offered, current, step);
        if (e.display) {
            e.full_width = chosen.first;
            e.full_height = chosen.second;
        } else {
            e.width = chosen.first;
            e.height = chosen.second;
        }
    }
    // A whole-screen size with a zero in it does not count as chosen, so the Picture row stays off
    // and the division below is never reached.
    const bool chosen_size = e.display && e.full_width > 0 && e.full_height > 0;
    // The Picture row matters only when the shapes differ. 1280 x 1024 on a 1920 x 1080 screen
    // gives 1.25 against 1.78, so it is on. 1366 x 768 gives 1.7786 against 1.7778, within the
    // 0.01 allowed for rounding, so it is off. mh is tested first to avoid dividing by zero.
    const bool picture_on = chosen_size && mh > 0 &&
                            std::fabs(float(e.full_width) / float(e.full_height) - float(mw) / float(mh)) > 0.01f;
    options_choice(kDisplayPicture, 198, 328, 500, "Picture", e.scaling, kPictures, picture_on,
                   "A picture of another shape than the screen: pulled over all of it, as the original looked on a "
                   "wide screen, or kept in shape between black bars.");
    const int32_t shape = aspect_of(mw, mh);
    note(198, 354, 500,
         eng::format("This screen is %d x %d (%s).", mw, mh, shape == 0 ? "its own shape" : kShapes[shape]));
    // The last note moves: it sits at 369 when there are no picture notes and at 399 below them,
    // which leaves room for two lines at 369 and 384.
    float y = 369;
    if (picture_on) {
        if (e.scaling == 1) {
            note(198, 369, 500, "The picture keeps its shape, black at its sides.");
        } else {
            note(198, 369, 500, "The picture is pulled over the whole screen,");
            note(198, 384, 500, "as the original looked on a wide one.");
        }
        y = 399;
    }
    // One smaller side is enough: 1280 x 1080 on a 1920 x 1080 screen shows the note, while the
    // screen's full size does not.
    if (chosen_size && (e.full_width < mw || e.full_height < mh)) {
        note(198, y, 500, "The match is drawn at this size; the menus stay sharp.");
    }

    ui::bullet(524, 238, 826, "PICTURE");
    options_choice(kDisplayRenderer, 524, 262, 826, "Renderer", e.renderer, kRenderers, true,
                   "What draws the game. Automatic: DirectX 12 where the card has it. Taken when the game starts.");
    ui::tour_spot_page("Renderer >", 800, 262, 826, 280);
    // There may be no device, so both this name and the card's name at the foot of the column have
    // a fallback.
    const char* running = app.device ? eng::renderer_name(app.device->kind()) : "nothing";
    note(524, 282, 826,
         eng::format("Drawing with %s now.%s", running,
                     e.renderer != app.settings.renderer ? " Another one needs a restart." : ""));
    ui::checkbox(kDisplayVsync, 524, 302, "Vertical sync", &e.vsync, true,
                 "The frame rate follows the screen's own: no tearing, a frame or so more delay.");
    // The bar works on a float while the setting is a whole number. It is converted back only on a
    // change, so just showing the page does not rewrite a stored limit.
    float limit = float(e.max_fps);
    if (options_trackbar(kDisplayFrameLimit, 524, 324, 826, "Frame limit", limit, 30, 360, "%.0f", !e.vsync,
                         "The most frames a second the game draws, without vertical sync.")) {
        e.max_fps = frame_limit_of(limit);
    }
    ui::tour_spot_page("Frame limit", 628, 324, 826, 342);
    options_trackbar(kDisplayBrightness, 524, 346, 826, "Brightness", e.brightness, 0.5f, 2.0f, "%.2f", true,
                     "The original's gamma: the whole match lighter or darker. A map's own light is left as it was "
                     "made.");
    options_trackbar(kDisplayFov, 524, 368, 826, "Field of view", e.fov, 60, 110, "%.0f", true,
                     "How wide you see, in degrees across a 16:9 screen (a wider screen sees more at the sides).");
    ui::tour_spot_page("Field of view", 628, 368, 826, 386);
    note(524, 394, 826, app.device ? app.device->gpu_name : std::string());
}

void graphics_page(App& app, UiState& ui, Settings& e) {
    options_header(app, "graphic_text", 198, 238, 500);
    // fidelity_click is reached only when the header is really clicked, since && stops at a false
    // region(). It works on the count in ui.fidelity_clicks, which system_tab sets to 0 when
    // another page is chosen.
    if (ui::region(kGraphicsHeader, 198, 236, 294, 255) && fidelity_click(ui.fidelity_clicks, e.fidelity_found)) {
        e.fidelity = true;
        e.fidelity_found = true;
        // The mark goes into app.settings as well and is saved now, so cancelling the dialog does
        // not lose it. Turning fidelity on is only an edit and still waits for OK.
        app.settings.fidelity_found = true;
        const bool written = app.save_settings();
        // system_tab has already picked this page for the current frame, so the rest of it is
        // still drawn and the Fidelity page appears on the next.
        ui.system_page = kFidelityPage;
        app.post_notice(1, "Fidelity. You found it.");
        if (!written) app.post_notice(2, kOptionsNotWritten);
    }
    ui::tour_spot_page("Graphics header", 198, 236, 294, 255);
    // A value of 1 or less reads as "Off", and 4 reads as "4x".
    const auto samples = [](int32_t v) { return v <= 1 ? std::string("Off") : eng::format("%dx", v); };
    const auto filter = [](int32_t v) {
        return v <= 1 ? std::string("Trilinear") : eng::format("Anisotropic %dx", v);
    };
    // The new value is written straight into the setting, so the return value is not needed. The
    // list wraps: one step forward from 8 samples goes to 1, shown as "Off".
    options_value_choice(9220, 262, "Anti-aliasing", e.antialiasing, kAntialiasing, samples,
                         "Smooths the stairs on the edges of the world (multisampling). Off, as the original was.");
    options_value_choice(9221, 284, "Texture filter", e.texture_filter, kTextureFilters, filter,
                         "How sharp a floor or a wall stays when seen at a slant. 8x, as the original had it.");
    options_choice(kGraphicsShadows, 198, 306, 500, "Shadows", e.shadows, kShadows, true,
                   "Soldiers' shadows. Under the feet: the original's soft shade. From the sun: each soldier also "
                   "casts his own from the map's sun.");
    note(198, 332, 500, "A map's light, hour and sky are always its own.");

    options_header(app, "advanced_text", 524, 238, 826);
    ui::checkbox(kGraphicsBulletMarks, 524, 262, "Bullet marks", &e.bullet_marks, true,
                 "Holes where shots strike the map. Yours alone to see.");
    ui::checkbox(kGraphicsSpentCases, 674, 262, "Spent cases", &e.spent_cases, true,
                 "Cases thrown out of every gun that fires, lying where they land a while.");
    ui::checkbox(kGraphicsBlood, 524, 284, "Blood", &e.blood, true,
                 "The original's blood setting: a hit soldier bleeds, and splashes the wall or floor behind him.");
    ui::checkbox(kGraphicsImpactDust, 674, 284, "Impact dust", &e.impact_dust, true,
                 "The chips and dust a shot knocks off what it strikes.");
    ui::checkbox(kGraphicsFootsteps, 524, 306, "Footsteps", &e.step_effects, true,
                 "Dust off soil and sand, grass, snow and splashes in water where soldiers run and land. The steps "
                 "are always heard.");
    note(524, 332, 826, "Smoke and flash grenades are always drawn in");
    note(524, 347, 826, "full: they are the same fight for everyone.");
}

// A volume bar shows the member times 100.
void volume_row(int id, float y, const char* label, float& member, const char* hint) {
    // A member of 0.35 is shown as 35%, and a bar moved to 80 stores 0.8.
    float shown = member * 100;
    // The member is written only when the bar moves, so drawing the row does not change a stored
    // volume. The clamp keeps what is written within 0 to 1.
    if (options_trackbar(id, 198, y, 500, label, shown, 0, 100, "%.0f%%", true, hint)) {
        member = std::clamp(shown / 100, 0.0f, 1.0f);
    }
}

void sound_page(App& app, Settings& e) {
    options_header(app, "sound_text", 198, 238, 500);
    volume_row(kSoundMaster, 262, "Master", e.master_volume, "Everything the game plays.");
    volume_row(kSoundEffects, 284, "Effects", e.effects_volume, "The match: shots, steps, blasts, the radio.");
    volume_row(kSoundMusic, 306, "Music", e.music_volume, "The lobby's music.");
    volume_row(kSoundInterface, 328, "Interface", e.ui_volume, "The menus' clicks and chimes.");
    options_choice(kSoundRadioVoice, 198, 356, 500, "Radio voice", e.radio_voice, kVoices, true,
                   "The original's radio language: the Z, X and C lines in English, German, Korean or Spanish. A "
                   "man's voice or a woman's, as the soldier speaking is.");
    ui::bullet(524, 238, 826, "LOBBY");
    ui::checkbox(kSoundLobbyMusic, 524, 262, "Music in the lobby", &e.lobby_music, true,
                 "The lobby's sound switch: its music on or off.");
    // Heard at once; the dialog's close puts the App's own volumes back.
    Settings heard(app.settings);
    // Only the four volumes come from the edit. The rest of the copy is app.settings, so other
    // unconfirmed edits, such as the lobby music switch, are not passed on with them.
    heard.master_volume = e.master_volume;
    heard.effects_volume = e.effects_volume;
    heard.music_volume = e.music_volume;
    heard.ui_volume = e.ui_volume;
    // Called on each frame the page is drawn, so a bar is heard while it is dragged. Going to
    // another page leaves the edited volumes sounding until the dialog closes.
    app.sounds.apply_volumes(heard);
}

void game_page(App& app, Settings& e) {
    ui::bullet(198, 238, 500, "MATCH");
    ui::checkbox(kGameAlwaysRun, 198, 262, "Always run", &e.always_run, true,
                 "The original's always run. Off: you walk, and the Walk key runs.");
    ui::checkbox(kGameHideWeapon, 198, 284, "Hide the weapon in my hands", &e.hide_weapon, true,
                 "The original's invisible weapon: nothing in your hands on screen. A clear view, the same aim.");
    ui::checkbox(kGameAutoSwitch, 198, 306, "Take a picked-up weapon in hand", &e.auto_switch, true,
                 "The original's auto switch: a gun taken up off the floor comes straight to hand. Off: it is "
                 "slung, and you keep what you are holding.");
    // The same turn from flag to index and back as on the Display row: 0 is press in and press
    // out, 1 is hold.
    int32_t scope = e.scope_hold ? 1 : 0;
    if (options_choice(kGameScope, 198, 334, 500, "Scope", scope, kScopeModes, true,
                       "Press in, press out: the original's (a sniper rifle's goes in two steps). Hold to look: "
                       "scoped while the key is held, at full power.")) {
        e.scope_hold = scope == 1;
    }
    options_trackbar(kGameScopeSpeed, 198, 356, 500, "Scope speed", e.scope_speed, 0.2f, 3.0f, "%.2f", true,
                     "How fast the aim turns through a scope, against the weapon's own (1.00). The mouse's speed "
                     "outside a scope is on Controls.");
    options_trackbar(kGameWeaponView, 198, 378, 500, "Weapon view", e.viewmodel_fov, 40, 80, "%.0f deg", true,
                     "The lens the weapon in your hands is drawn through: larger shows it smaller and further off. "
                     "The world keeps its own field of view.");

    ui::bullet(524, 238, 826, "SCREEN");
    ui::checkbox(kGameShowFps, 524, 262, "Show the frame rate", &e.show_fps, true,
                 "Frames a second and the renderer, at the foot of the screen.");
    ui::checkbox(kGameNetGraph, 524, 284, "Show the net graph", &e.show_netgraph, true,
                 "In a match: your ping and frame rate over the last few seconds, as a graph.");
    ui::checkbox(kGameDamageNumbers, 524, 306, "Show damage numbers", &e.damage_numbers, true,
                 "In a match: each hit of yours as a number over the soldier you hit, your total for him under "
                 "them. Gone after 3 s without hurting him.");
    ui::checkbox(kGameRemember, 524, 328, "Remember my account name", &e.remember, true,
                 "Your account name is kept for the next sign-in. Never the password.");
    ui::checkbox(kGameSharpUi, 524, 350, "Sharp interface", &e.sharp_ui, true,
                 "The lobby's buttons and tabs redrawn at your screen's size. Off: the original bitmaps.");
    ui::bullet(524, 382, 826, "PRIVACY");
    // The call returns the height at which the next line may start. Stacked rows take 52, so 406
    // gives 458, and the second note below lands at 473.
    const float y = privacy_settings(app, 524, 406, 826, true);
    if (app.session.web.signed_in) {
        note(524, y, 826, "Kept with your account, the same on every server.");
        note(524, y + 15, 826, "Staff and Quorvane own mail always reach you.");
    } else {
        note(524, y, 826, "Sign in to choose these: they are kept with your account.");
    }
}

}  // namespace

void system_tab(App& app) {
    UiState& ui = *app.ui_state;
    Settings& e = ui.settings_edit;
    // How many pages there are depends on the settings, which can change between frames, so the
    // number is clamped before the strip or the switch uses it.
    ui.system_page = clamp_system_page(ui.system_page, e);
    // The count must not pass the number of names in kSystemPages, because the loop reads a name
    // for each page.
    const int32_t count = system_page_count(e);
    for (int32_t i = 0; i < count; ++i) {
        const float l = 198 + 86.0f * float(i), r = 280 + 86.0f * float(i);
        // tab_text both draws the tab and reports the click, so it has to stand first; with the
        // comparison in front, the selected tab would not be drawn.
        if (ui::tab_text(kOptionsSystemPageFirst + i, l, 200, r, 226, kSystemPages[i], ui.system_page == i) && ui.system_page != i) {
            ui.system_page = i;
            // Clicks on the Graphics header count only within one stay, so choosing another page
            // starts the count again.
            ui.fidelity_clicks = 0;
        }
        ui::tour_spot_page(std::string("page:") + kSystemPages[i], l, 200, r, 226);
    }
    // The case numbers follow the order of kSystemPages, so a page added or moved there has to be
    // moved here too. The last name, Fidelity, is taken by default.
    switch (ui.system_page) {
        case 0: display_page(app, e); break;
        case 1: graphics_page(app, ui, e); break;
        case 2: sound_page(app, e); break;
        case 3: game_page(app, e); break;
        case 4: crosshair_page(app); break;
        default: fidelity_page(app); break;
    }
}

}  // namespace lkv
