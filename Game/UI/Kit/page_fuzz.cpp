// libFuzzer target: any bytes as a page file parse into a tree no deeper than the reader's
// limit, whose lookups answer without reading out of bounds; then the page is drawn and every
// node widget runs over every node of the tree in a headless UI frame, atlas and sharp faces
// alike, without crashing or dividing by zero.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/kit_context.h"
#include "Game/UI/Kit/page.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/sharp.h"
#include "Game/UI/Kit/skin.h"

namespace {

int depth_of(const lkv::ui::PageNode& node) {
    int deepest = 0;
    for (const auto& child : node.children) deepest = std::max(deepest, depth_of(child));
    return deepest + 1;
}

void collect(const lkv::ui::PageNode& node, std::vector<const lkv::ui::PageNode*>& out) {
    out.push_back(&node);
    for (const auto& child : node.children) collect(child, out);
}

void drive_widgets(const lkv::ui::Page& page, uint32_t seed) {
    namespace ui = lkv::ui;
    std::vector<const ui::PageNode*> nodes;
    collect(page, nodes);
    const std::string items[] = {"one", "two", "three"};
    const std::string captions[] = {"A", "", "C"};
    const ui::LogLine lines[] = {{"line", 0xffffffff}};
    std::vector<ui::ListRow> rows(3);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].key = int(i);
        rows[i].cells.resize(i + 1);
        rows[i].cells[0].text = "cell";
    }
    std::string text = "text", secret = "\xed\x8f\xad\xed\x8c\x8c";
    int choice = int(seed % 7) - 2;
    for (const ui::PageNode* node : nodes) {
        const int id = node->id();
        ui::node_label(page, id, "label", 0xffffffff, int(seed % 3), true);
        ui::node_text(page, id, "wrapped text", 0xffffffff);
        ui::node_flowtext(page, id, "");
        ui::node_button(page, id, seed & 1, nullptr, "hint", seed & 2);
        ui::node_tabs(page, id, id, [](int tab) { return tab % 2 == 0; }, captions);
        ui::node_toggle(page, id, seed & 4);
        ui::node_horizbar(page, id, "bar", seed & 8);
        ui::node_valuebar(page, id, float(seed % 5) / 2 - 0.5f);
        ui::node_image(page, id, ui::Image{0, 10, 10}, true);
        ui::node_edit(page, id, (seed & 16) ? secret : text, "hint", seed & 32);
        ui::node_combo(page, id, choice, items);
        ui::node_log(page, id, lines);
        ui::node_cards(page, id, int(seed % 9), 1, [](const ui::Card& card) {
            ui::card_button(card.index, "buy_1", card.left, card.top);
        });
        ui::node_listbox(page, id, rows, 1, captions);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const lkv::ui::Page page = lkv::ui::parse_page(std::span<const uint8_t>(data, size));
    if (!page.loaded) {
        if (!page.children.empty() || !page.props.empty()) std::abort();
        return 0;
    }
    // 64 levels of blocks, plus the made-up root when there are several top-level blocks.
    if (depth_of(page) > 66) std::abort();
    std::vector<const lkv::ui::PageNode*> buttons;
    page.find_all("BUTTON", buttons);
    for (const lkv::ui::PageNode* node : buttons) {
        float l, t, r, b;
        (void)page.rect_of(node->id(), "BUTTON", l, t, r, b);
        (void)node->str_prop("MSG");
        bool found = false;
        (void)node->color("FONTCOLOR", &found);
    }
    (void)page.find(page.id());

    // The UI library keeps every window and ID state it has seen; a fresh context now and then
    // keeps the run's memory flat.
    static std::unique_ptr<Tessel::test::HeadlessFrames> frames;
    static int runs = 0;
    if (!frames || ++runs % 256 == 0) {
        frames.reset();
        frames = std::make_unique<Tessel::test::HeadlessFrames>();
    }
    const uint32_t seed = size > 0 ? data[size - 1] : 0;
    lkv::ui::ScopedKitContext kit;
    lkv::ui::fit_canvas(800, 600, {});
    lkv::ui::set_sharp_ui(seed & 64);
    frames->pointer(float(seed * 3 % 800), float(seed * 7 % 600));
    frames->begin();
    lkv::ui::begin_page("fuzz.page");
    const int hidden[] = {0, int(seed)};
    page.draw(hidden);
    drive_widgets(page, seed);
    lkv::ui::end_page();
    frames->end();
    return 0;
}
