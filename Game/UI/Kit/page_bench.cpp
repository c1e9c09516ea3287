// One frame of the page "PageTest": the page drawing and every live widget over it, against a
// frame that adds as many images and glyphs (in 16-letter texts) straight to a draw list, in the
// same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Engine/UI/imgui_compat.h"
#include "Game/UI/Kit/page_test_support.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"

namespace {

namespace ui = lkv::ui;

// Built before the timed loop in both benchmarks, so that allocating these strings and rows is not
// counted in a frame's time.
struct Live {
    std::string name = "Sergeant Kestrel", secret = "hunter2";
    int combo = 1;
    std::vector<ui::ListRow> rows;
    Live() {
        for (int i = 0; i < 8; ++i) {
            ui::ListRow row;
            row.key = i;
            // The key runs from 0 and the number shown from 1, so the row with key 2 shows "3".
            row.cells = {ui::ListCell{std::to_string(i + 1)}, ui::ListCell{"Friday night rifles"}, ui::ListCell{"Town"}};
            rows.push_back(row);
        }
    }
};

// The page's pictures go to the background list and the widgets are laid over them. The caption,
// item and line arrays are built anew on each call, so their cost is part of the measured frame.
void page_frame(Live& s) {
    const ui::Page& page = ui::test::test_page();
    page.draw();
    for (int id : {10, 11, 12, 13}) ui::node_button(page, id, true);
    ui::node_tabs(page, 20, 21);
    const std::string captions[] = {"All", "Normal"};
    ui::node_tabs(page, 30, 32, {}, captions);
    ui::node_horizbar(page, 50, "Desert Base");
    ui::node_horizbar(page, 51, "Locked", false);
    ui::node_valuebar(page, 60, 0.6f);
    ui::node_edit(page, 80, s.name);
    ui::node_edit(page, 81, s.secret, nullptr, true);
    const std::string items[] = {"Team match", "Free for all", "Demolition"};
    ui::node_combo(page, 90, s.combo, items);
    const ui::LogLine lines[] = {{"[Notice] Welcome to the lobby.", 0xff5edde0}, {"Kestrel: a round?", 0xffe6e6e6}};
    ui::node_log(page, 100, lines);
    ui::node_listbox(page, 110, s.rows, 2);
    ui::node_cards(page, 120, 7, 1, [](const ui::Card& card) {
        ui::label(card.left + 6, card.top + 6, card.right - 6, card.top + 26, "Rifle", 0xffe6e6e6, 0, true, 13);
        ui::card_button(card.index, "buy_1", card.right - 49, card.bottom - 29);
    });
}

// Images and glyphs a frame of the page puts on the window and background lists: glyphs are the
// font texture's quads away from its white pixel.
void count_frame(int& images, int& glyphs) {
    images = glyphs = 0;
    const ImTextureID font = ImGui::GetIO().Fonts->TexID;
    for (const ImDrawList* list : {ImGui::GetWindowDrawList(), ImGui::GetBackgroundDrawList()}) {
        const ImVec2 white = eng::imgui_compat::draw_list_white_uv(list);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // An image is one quad of six indices, so a command of 48 indices under another
            // texture counts as 8 images.
            if (cmd.TextureId != font) {
                images += int(cmd.ElemCount / 6);
                continue;
            }
            for (unsigned i = 0; i + 5 < cmd.ElemCount; i += 6) {
                // An index counts from its command's own vertex base, so VtxOffset is added to
                // reach the vertex in the shared buffer. The quad's first vertex stands for the
                // whole quad.
                const ImDrawVert& v = list->VtxBuffer[int(list->IdxBuffer[int(cmd.IdxOffset + i)] + cmd.VtxOffset)];
                glyphs += v.uv.x != white.x || v.uv.y != white.y;
            }
        }
    }
}

void BM_PageFrame(benchmark::State& state) {
    ui::test::PageFrames f;
    Live live;
    f.mouse(300, 72);
    int images = 0, glyphs = 0;
    for (auto _ : state) {
        f.frame([&] {
            page_frame(live);
            // The lists are walked only until a frame has yielded images. Later frames pay for the
            // comparison alone.
            if (images == 0) count_frame(images, glyphs);
        });
    }
    state.counters["images"] = images;
    state.counters["glyphs"] = glyphs;
}

void BM_StraightDrawList(benchmark::State& state) {
    ui::test::PageFrames f;
    Live live;
    int images = 0, glyphs = 0;
    // One page frame before the loop supplies the counts, so the timed frames below hold no page
    // work.
    f.frame([&] {
        page_frame(live);
        count_frame(images, glyphs);
    });
    const ImTextureID sheet = ui::test::page_sheet();
    const char* text = "Rifle 1,200 pts.";
    // Whole texts only: 100 glyphs give 6 texts. The minimum of 1 keeps some text in the frame
    // when there are fewer than 16 glyphs.
    const int texts = std::max(glyphs / 16, 1);
    for (auto _ : state) {
        f.frame([&] {
            ImDrawList* list = ImGui::GetWindowDrawList();
            for (int i = 0; i < images; ++i) {
                // Twenty images to a row in cells of 30 by 30, so image 45 lands at column 5, row
                // 2, which is x 150, y 60.
                const float x = float(i % 20) * 30, y = float(i / 20) * 30;
                list->AddImage(sheet, ImVec2(x, y), ImVec2(x + 28, y + 20), ImVec2(0, 0), ImVec2(0.1f, 0.1f));
            }
            for (int i = 0; i < texts; ++i) list->AddText(ImVec2(float(i % 4) * 150, float(i / 4) * 14), 0xffffffff, text);
        });
    }
    state.counters["images"] = images;
    state.counters["texts"] = texts;
}

BENCHMARK(BM_PageFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StraightDrawList)->Unit(benchmark::kMicrosecond);

}  // namespace
