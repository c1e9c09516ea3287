// The interface kit on its 1600 x 900 canvas, with art read from the synthetic client folder:
// theme, backdrop, panels, the button styles in their four states, text fields, progress,
// scrolling text, a spinner, the modal, name colours, crosshairs, sprite frames and keyed pictures.
#include <imgui.h>

#include <memory>
#include <string>

#include "Engine/Render/device.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/crosshair.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Kit/ui_art.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"
#include "shot.h"

namespace ui_shot {

namespace {

namespace ui = lkv::ui;
namespace fx = kv1::data::fixtures;
using kv1::data::Kind;

struct KitState {
    fx::TempFolder folder{"ui_shot_kit"};
    kv1::data::ClientFolder client;
    ui::UiArt art;
    bool ready = false;
    // The live widgets' values.
    std::string empty, name = "Sergeant Kestrel";
    bool check = true;
    float volume = 0.7f;
};

// The kit's theme; the modal's dimming is left out so that the rest of the sheet stays readable.
void kit_style(ImGuiStyle& style) {
    ui::apply_theme(style);
    style.Colors[ImGuiCol_ModalWindowDimBg].w = 0;
}

void begin_kit(Stage& stage) {
    KitState& kit = stage.make<KitState>();
    std::string error;
    if (!fx::standard_client_folder().write(kit.folder.path(), &error) || !kit.client.set_folder(kit.folder.path()))
        return;
    kit.art.client_folder = &kit.client;
    kit.ready = kit.art.load_atlases(kit.client);
}

void end_kit(Stage& stage) {
    ui::set_art(nullptr);
    ui::set_fonts(nullptr);
    ui::forget_timers("");
    ui::set_time(0);
    stage.drop<KitState>();
}

// A grey and white checker under keyed pictures shows where they are transparent.
void checker(ImDrawList* list, float x, float y, float w, float h) {
    const float cell = 8;
    for (float cy = 0; cy < h; cy += cell) {
        for (float cx = 0; cx < w; cx += cell) {
            const bool light = (int(cx / cell) + int(cy / cell)) % 2 == 0;
            list->AddRectFilled(ui::to_screen(x + cx, y + cy), ui::to_screen(x + std::min(cx + cell, w), y + std::min(cy + cell, h)),
                                light ? 0xffb0b0b0 : 0xff707070);
        }
    }
}

void label(ImDrawList* list, float x, float y, const char* text) {
    ui::draw_text(list, ui::font_semibold(), 14, x, y, 0xffdce2e1, text, 0, true);
}

void draw_kit(Frame& f) {
    ui::set_fonts(f.ui.fonts);
    ui::set_time(f.seconds);
    ui::fit_canvas(f.width, f.height, {});
    KitState& kit = *f.stage.find<KitState>();
    if (f.index == 0) {
        kit.art.upload_sheets(&f.device);
        ui::set_art(&kit.art);
        ui::reset_modal("kit.modal");
    }
    ui::draw_backdrop(kit.art.image(Kind::lobby, "kv_m_town.jpg"), 0.55f);

    ui::begin_area("kit.sheet", 0, 0, 1600, 900);
    ImDrawList* list = ImGui::GetWindowDrawList();

    // Panels.
    ui::draw_panel(list, 30, 30, 620, 400, "Buttons: rest, hovered, held, disabled");
    ui::draw_panel(list, 680, 30, 280, 120, nullptr, true);
    label(list, 700, 50, "A highlighted panel");
    ui::draw_text(list, ui::font_dazudad(), 13, 700, 80, 0xff8ed2f3, "Classic font at 13 units", 0, false);
    ui::draw_text(list, ui::font_korean(), 15, 700, 108, 0xffffffff, "\xed\x8f\xad\xed\x8c\x8c \xeb\xaf\xb8\xec\x85\x98", 0, true);

    // The six button styles in four states: faces drawn as the button draws them.
    const char* styles[] = {"Grey", "Gold", "Dark red", "Dark", "Red", "Blue"};
    for (int style = 0; style < 6; ++style) {
        const float y = 75 + style * 57;
        for (int state = 0; state < 4; ++state) {
            const float x = 50 + state * 148;
            ui::draw_button_face(list, ui::to_screen(x, y), ui::to_screen(x + 136, y + 40), styles[style], 40, style,
                                 state == 1 ? 1.0f : 0.0f, state == 2, state != 3);
        }
    }
    // A live kit button, at rest.
    ImGui::SetCursorScreenPos(ui::to_screen(700, 170));
    ui::button("A live button##kit", 240, 40, ui::button_gold);

    // Text fields: the hint, then a value.
    ImGui::SetCursorScreenPos(ui::to_screen(700, 215));
    ui::text_field("##kit.hint", "Your code name", kit.empty, 240);
    ImGui::SetCursorScreenPos(ui::to_screen(700, 255));
    ui::text_field("##kit.value", "", kit.name, 240);

    // Progress, scrolling text, spinner.
    ui::draw_progress(list, 0.62f, 700, 295, 240, 14, "Reading the interface");
    ui::scroll_text(list, "The server restarts in five minutes: finish your round.", 700, 338, 240, 16);
    label(list, 980, 175, "Name colours");
    for (int i = 1; i <= 8; ++i) {
        const ImVec2 p = ui::to_screen(980, 200 + (i - 1) * 26);
        const std::string text = "Player " + std::to_string(i);
        ui::draw_name(list, ui::font_dazudad_bold(), ui::scaled(16), p, text, i, 0xffffffff);
    }
    ui::draw_name(list, ui::font_dazudad_bold(), ui::scaled(16), ui::to_screen(980, 410), "No colour", 0, 0xffe6e6e6);

    // Crosshairs on a grey patch: plain, ring and dot, outlined.
    list->AddRectFilled(ui::to_screen(30, 460), ui::to_screen(650, 600), 0xff5a5f5c);
    label(list, 40, 465, "Crosshairs");
    lkv::Crosshair plain;
    plain.dark_edge = false;
    lkv::Crosshair ring = plain;
    ring.ring = true;
    ring.dot = true;
    ring.lines = false;
    lkv::Crosshair outlined;
    outlined.dark_edge = true;
    outlined.r = 255;
    outlined.g = 60;
    outlined.b = 60;
    outlined.a = 255;
    const float s = ui::canvas_scale() * 2;
    ui::draw_crosshair(list, ui::to_screen(140, 540), s, plain, 0);
    ui::draw_crosshair(list, ui::to_screen(340, 540), s, ring, 0);
    ui::draw_crosshair(list, ui::to_screen(540, 540), s, outlined, 2);

    // Sprite frames: normal, hover, pressed, chosen.
    label(list, 30, 620, "Sprite frames");
    for (int frame = 0; frame < 4; ++frame) {
        const ui::SpriteRef sprite = kit.art.sprite("BtnKit", frame, 4);
        ui::draw_image_raw(list, sprite, 30 + frame * 160, 650, 144, 48);
    }
    const ui::SpriteRef star = kit.art.sprite("IconStar");
    checker(list, 30, 720, 64, 64);
    ui::draw_image_raw(list, star, 30, 720, 64, 64);

    // Keyed pictures on the checker.
    label(list, 700, 620, "Keyed pictures");
    checker(list, 700, 650, 256, 96);
    ui::draw_image(list, kit.art.image(Kind::menu, "inf/weapon/w_kit.bmp"), 700, 650, 256, 96);
    checker(list, 980, 650, 192, 144);
    ui::draw_image(list, kit.art.image(Kind::lobby, "keyed_blue.jpg"), 980, 650, 192, 144);
    checker(list, 1200, 650, 64, 64);
    ui::draw_image(list, kit.art.class_icon(2), 1200, 650, 64, 64);
    ui::end_area();

    // The theme on the library's own widgets.
    ImGui::SetNextWindowPos(ui::to_screen(1240, 30));
    ImGui::SetNextWindowSize(ImVec2(ui::scaled(330), ui::scaled(250)));
    ImGui::Begin("Theme", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoResize);
    ImGui::Checkbox("Lobby music", &kit.check);
    ImGui::SliderFloat("Volume", &kit.volume, 0, 1);
    ImGui::Button("Apply");
    ImGui::SameLine();
    ImGui::Button("Cancel");
    if (ImGui::CollapsingHeader("Advanced", ImGuiTreeNodeFlags_DefaultOpen)) ImGui::TextDisabled("Nothing to change");
    ImGui::End();

    ui::spinner_at("kit.spinner", 1300, 380, 22, ImVec4(0.839f, 0.675f, 0.337f, 1));

    if (ui::begin_modal("kit.modal", "Leave the room?", 360, 150)) {
        ImGui::TextUnformatted("Your place in the room is given up.");
        ui::end_modal();
    }
}

}  // namespace

void add_scenes_kit(SceneList& out) {
    Scene s;
    s.name = "kit";
    s.about = "the interface kit with art from the synthetic client folder";
    s.draw = draw_kit;
    s.frames = 20;  // the modal's fade (0.22 s) is over
    s.style = kit_style;
    s.width = 1600;
    s.height = 900;
    s.begin = begin_kit;
    s.end = end_kit;
    s.clear[0] = 0;
    s.clear[1] = 0;
    s.clear[2] = 0;
    out.push_back(s);
}

}  // namespace ui_shot
