// libFuzzer target: any bytes as a page file parse into a tree no deeper than the reader's
// limit, whose lookups answer without reading out of bounds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "Game/UI/Kit/page.h"

namespace {

int depth_of(const lkv::ui::PageNode& node) {
    int deepest = 0;
    for (const auto& child : node.children) deepest = std::max(deepest, depth_of(child));
    return deepest + 1;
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
    return 0;
}
