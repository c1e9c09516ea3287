// The page "PageTest" of the synthetic client folder drawn as a screen draws it: the page file's
// resting pictures, the live widgets over them, and a Stonewatch-look window of skinned widgets;
// once with the atlas bitmaps ("page") and once with the sharp vector faces ("page-sharp").
#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Render/device.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/page.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/sharp.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Kit/ui_art.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"
#include "shot.h"

namespace ui_shot {

namespace {

namespace ui = lkv::ui;
namespace fx = kv1::data::fixtures;

// begin_common makes this and end_pages drops it. The order of members matters: client reads from
// folder and art holds a pointer to client, so each is declared after what it depends on and is
// destroyed before it.
struct PageState {
    fx::TempFolder folder{"ui_shot_pages"};
    kv1::data::ClientFolder client;
    ui::UiArt art;
    ui::Page page;
    // From here on come the values the widgets show. They are kept in the state, not in the draw
    // functions, so that what a widget writes lasts to the next frame.
    std::string name = "Sergeant Kestrel", secret = "hunter2";
    int combo = 1, combo_up = 0;
    bool check_on = true, check_off = false;
    float volume = 0.65f, sensitivity = 3;
    bool sharp = false;
};

// The theme goes first because it sets the colours. The dimming is then made fully transparent:
// ImGui would otherwise darken the page behind the modal window, and the page is part of the
// picture.
void page_style(ImGuiStyle& style) {
    ui::apply_theme(style);
    style.Colors[ImGuiCol_ModalWindowDimBg].w = 0;
}

// Does the part that needs no device: writes the folder, opens it, and loads the atlases and the
// page. The sheets are uploaded by draw_pages on its first frame. If the folder can't be written
// or opened, art and page stay as constructed.
void begin_common(Stage& stage, bool sharp) {
    PageState& s = stage.make<PageState>();
    // Set before the early return, so draw_pages has the right faces even when the folder fails.
    s.sharp = sharp;
    std::string error;
    if (!fx::standard_client_folder().write(s.folder.path(), &error) || !s.client.set_folder(s.folder.path()))
        return;
    s.art.client_folder = &s.client;
    s.art.load_atlases(s.client);
    s.page.load(s.client, "PageTest");
}
// These two wrappers exist because a scene's begin function takes only the Stage and can't be
// passed the flag.
void begin_atlas(Stage& stage) { begin_common(stage, false); }
void begin_sharp(Stage& stage) { begin_common(stage, true); }

// Art, fonts, the sharp switch and the time belong to the kit, not to this scene. They are reset
// so that a later scene doesn't inherit them, and the art pointer is cleared before the state that
// owns the art is dropped.
void end_pages(Stage& stage) {
    ui::set_art(nullptr);
    ui::set_fonts(nullptr);
    ui::set_sharp_ui(false);
    ui::set_time(0);
    stage.drop<PageState>();
}

// The pointer's path: onto the upward combo, pressed and released there (it opens), then over
// its third row. An open list takes the hover from every other window, so the buttons under it
// rest.
void place_pointer(Frame& f) {
    // page_point converts page coordinates to display ones, so fit_canvas must have run for this
    // frame.
    const ImVec2 combo = ui::page_point(300, 382);
    // Forty page units above the combo, since its list opens upward.
    const ImVec2 button = ui::page_point(300, 342);
    ImGuiIO& io = ImGui::GetIO();
    if (f.index <= 2) {
        f.ui.synthetic_pointer[0] = combo.x;
        f.ui.synthetic_pointer[1] = combo.y;
    } else {
        f.ui.synthetic_pointer[0] = button.x;
        f.ui.synthetic_pointer[1] = button.y;
    }
    // Held on frame 1 alone: frame 0 only points, frame 1 presses, frame 2 releases at the same
    // spot, and from frame 3 the pointer rests on the list.
    io.MouseDown[0] = f.index == 1;
}

// The number after page picks the node a widget is drawn for. Many widgets come in pairs, one
// enabled and one not, to put both looks in one picture.
void draw_live_widgets(PageState& s) {
    const ui::Page& page = s.page;
    ui::node_button(page, 10, true);
    ui::node_button(page, 11, true);
    ui::node_button(page, 12, true, nullptr, "Start the match");
    ui::node_button(page, 13, true, nullptr, nullptr, true);
    ui::node_button(page, 152, false, nullptr, nullptr);
    ui::node_tabs(page, 20, 21);
    const std::string captions[] = {"All", "Normal"};
    ui::node_tabs(page, 30, 32, [](int tab) { return tab != 99; }, captions);
    ui::node_horizbar(page, 50, "Desert Base", true);
    ui::node_horizbar(page, 51, "Locked", false);
    ui::node_valuebar(page, 60, 0.6f);
    ui::draw_durability(520, 310, 680, 324, 0.4f);
    ui::node_edit(page, 80, s.name, "Code name");
    ui::node_edit(page, 81, s.secret, "Password", true);
    const std::string items[] = {"Team match", "Free for all", "Demolition", "Capture"};
    // Both combos share the items but keep separate choices, 1 and 0 at the start, so picking in
    // one leaves the other alone.
    ui::node_combo(page, 90, s.combo, items);
    ui::node_combo(page, 91, s.combo_up, items);
    const ui::LogLine lines[] = {{"[Notice] Welcome to the lobby.", 0xff5edde0},
                                {"Kestrel: anyone for a round on Desert Base?", 0xffe6e6e6},
                                {"Marlow: ready when you are", 0xffe6e6e6},
                                {"[System] The server restarts at midnight.", 0xff4a4afb}};
    ui::node_log(page, 100, lines);

    // Without art in place this is an empty reference, and the rows are still built.
    const ui::SpriteRef badge = ui::art() ? ui::art()->sprite("state_ready_1") : ui::SpriteRef{};
    std::vector<ui::ListRow> rows;
    const char* rooms[] = {"Friday night rifles", "Snipers only", "Newcomers welcome", "Clan practice", "Knife fight"};
    const char* maps[] = {"Town", "Desert Base", "Harbour", "Town", "Quarry"};
    for (int i = 0; i < 5; ++i) {
        ui::ListRow row;
        // The keys run from 100 to 104. The 101 given to node_listbox below is thus the second
        // row, "Snipers only", and not a position in the list.
        row.key = 100 + i;
        ui::ListCell no;
        no.text = std::to_string(i + 1);
        no.align = 1;
        ui::ListCell room;
        room.text = rooms[i];
        room.bold = true;
        // Rows 0, 2 and 4 carry the badge and rows 1 and 3 go without, so both layouts of the cell
        // appear.
        if (i % 2 == 0) {
            room.sprite = ui::texture_id(badge.texture);
            room.uv_min = badge.uv0;
            room.uv_max = badge.uv1;
        }
        ui::ListCell map;
        map.text = maps[i];
        map.color = 0xffc8cece;
        // The order of the cells is the order of the columns: number, room, map.
        row.cells = {no, room, map};
        rows.push_back(row);
    }
    ui::node_listbox(page, 110, rows, 101);

    // The callback draws one card inside the rectangle it is given, so its offsets are taken from
    // the card's edges and not from the page.
    ui::node_cards(page, 120, 7, 1, [](const ui::Card& card) {
        ui::label(card.left + 6, card.top + 6, card.right - 6, card.top + 26, "Rifle " + std::to_string(card.index + 1),
                  0xffe6e6e6, 0, true, 13);
        ui::label(card.left + 6, card.top + 28, card.right - 6, card.top + 46, "1,200 points", 0xff5edde0, 0, false, 12);
        // Placed from the bottom right corner. The card with index 2, "Rifle 3", has its button
        // disabled.
        ui::card_button(card.index, "buy_1", card.right - 49, card.bottom - 29, card.index != 2, "Buy this rifle");
    });
}

// The left, top and right edges repeat those given to begin_window in draw_pages, so a moved
// window needs both changed. The lower half uses two columns, from 710 to 850 and from 860 to
// 1000. Each control has its own id, from 1 to 16.
void draw_window_widgets(PageState& s) {
    const float l = 700, t = 380, r = 1010;
    ui::bullet(l + 10, t + 32, r - 10, "Sound");
    ui::radio(1, l + 10, t + 52, "Low", false);
    ui::radio(2, l + 80, t + 52, "High", true);
    ui::radio(3, l + 150, t + 52, "Ultra", false, false, "Not on this machine");
    // The checkboxes and trackbars get pointers into the state, so a change made by the user is
    // written straight back to it.
    ui::checkbox(4, l + 10, t + 74, "Music", &s.check_on);
    ui::checkbox(5, l + 100, t + 74, "Voice", &s.check_off, false);
    ui::stepper(6, l + 10, t + 96, l + 150, t + 114, "Medium", true);
    ui::stepper(7, l + 160, t + 96, r - 10, t + 114, "Off", false);
    ui::trackbar(8, l + 10, t + 120, r - 10, t + 138, &s.volume, 0, 1, "%.2f");
    ui::trackbar(9, l + 10, t + 140, r - 10, t + 158, &s.sensitivity, 1, 10, nullptr, false);
    const std::string picks[] = {"Town", "Desert Base", "Harbour", "Quarry", "Airfield", "Docks", "Canyon"};
    ui::pick_list(10, l + 10, t + 164, l + 150, t + 256, picks, 2);
    ui::row_list(11, l + 160, t + 164, r - 10, t + 256, 9, 20, 1,
                 [](int i, float left, float top, float right, float bottom, bool, bool) {
                     ui::label(left, top, right, bottom, "Row " + std::to_string(i + 1), 0xffe6e6e6, 0, true, 12);
                 });
    ui::tiles(12, l + 10, t + 262, l + 150, t + 370, 14, 28, 3,
              [](int i, float left, float top, float right, float bottom) {
                  // Each tile adds a fixed step to the colour and keeps the top byte at 0xff. With
                  // i = 13 the sum is 0x203040 + 0x829c4e = 0xa2cc8e, so no byte has carried into
                  // the next.
                  ui::fill(left + 4, top + 4, right - 4, bottom - 4, 0xff000000u | uint32_t(0x203040 + i * 0x0a0c06));
              });
    // Drawn before the label on the same rectangle, so the text lies on top.
    ui::shade(l + 160, t + 262, r - 10, t + 300);
    ui::label(l + 160, t + 262, r - 10, t + 300, "A shaded box", 0xffc8cece, 1, true, 12);
    ui::tab_text(13, l + 160, t + 306, l + 228, t + 326, "Video", true);
    ui::tab_text(14, l + 232, t + 306, r - 10, t + 326, "Controls", false);
    ui::text_button(15, l + 160, t + 334, l + 228, t + 356, "Apply", true);
    ui::text_button(16, l + 232, t + 334, r - 10, t + 356, "Reset", false, "Nothing to reset");
}

// The order within a frame matters: the canvas is fitted before anything is placed on it, and the
// page's pictures are finished before the window opens over them.
void draw_pages(Frame& f) {
    PageState& s = *f.stage.find<PageState>();
    ui::set_fonts(f.ui.fonts);
    ui::set_time(f.seconds);
    ui::fit_canvas(f.width, f.height, {});
    ui::set_sharp_ui(s.sharp);
    if (f.index == 0) {
        // The first point at which a device is at hand. The sheets are uploaded before the kit is
        // given the art.
        s.art.upload_sheets(&f.device);
        ui::set_art(&s.art);
    }
    ui::begin_page("pages.page");
    s.page.draw();
    ui::end_page();
    place_pointer(f);
    // The window is modal, so the page's live widgets are drawn inside it (it covers the display
    // without a background) to keep them hoverable under it.
    if (ui::begin_window("pages.window", 700, 380, 1010, 760, "Options")) {
        draw_live_widgets(s);
        draw_window_widgets(s);
        // Called only when begin_window returned true, so it stays inside the branch.
        ui::end_window();
    }
}

// The 24 frames cover the click on frames 0 to 2 and leave frames 3 to 23 with the pointer on the
// open list.
Scene page_scene(const char* name, const char* about, void (*begin)(Stage&)) {
    Scene s;
    s.name = name;
    s.about = about;
    s.draw = draw_pages;
    s.frames = 24;
    s.style = page_style;
    s.width = 1600;
    s.height = 900;
    s.begin = begin;
    s.end = end_pages;
    s.clear[0] = s.clear[1] = s.clear[2] = 0;
    return s;
}

}  // namespace

// The two scenes share all but their labels and begin function, so any difference between the
// pictures comes from the sharp flag.
void add_scenes_pages(SceneList& out) {
    out.push_back(page_scene("page", "the test page with live and skinned widgets in the atlas bitmaps", begin_atlas));
    out.push_back(page_scene("page-sharp", "the test page with live and skinned widgets in the sharp faces", begin_sharp));
}

}  // namespace ui_shot
