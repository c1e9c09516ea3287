#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Game/UI/Kit/page.h"
#include "Game/UI/Kit/page_space.h"

namespace lkv::ui {
namespace {

bool listed(std::span<const int> ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

void frame_sprite(ImDrawList* list, const std::string& name, float l, float t, float r, float b) {
    if (name.empty()) return;
    draw_sprite(list, name, 0, sprite_frames(name, b - t), l, t, r, b, 0xffffffff);
}

}  // namespace

void draw_node(ImDrawList* list, const PageNode& node, std::span<const int> hidden) {
    const bool hide = !hidden.empty() && node.id() != 0 && listed(hidden, node.id());
    float l = 0, t = 0, r = 0, b = 0;
    if (!hide && usable_rect(node, l, t, r, b)) {
        const std::string& type = node.type;
        if (type == "TAB" || type == "BUTTON" || type == "BUTTONTAB" || type == "LEFT" || type == "RIGHT") {
            frame_sprite(list, node.str_prop("UNITTEX"), l, t, r, b);
        } else if (type == "IMAGE") {
            const std::string tex = node.str_prop("UNITTEX");
            bool has_back = false;
            const uint32_t back = node.color("BACKCOLOR", &has_back);
            if (!tex.empty()) {
                draw_sprite(list, tex, 0, 1, l, t, r, b, 0xffffffff);
            } else if (has_back) {
                list->AddRectFilled(page_point(l, t), page_point(r, b), back);
            }
        } else if (type == "LINEFRAME") {
            frame_line(list, l, t, r, b, 0xff4e5050);
        } else if (type == "TEXT") {
            const std::string caption = node.str_prop("TEXT");
            if (!caption.empty() && caption.find("Coin") == std::string::npos &&
                caption.find("CASH") == std::string::npos && b > t) {
                bool found = false;
                uint32_t colour = node.color("FONTCOLOR", &found);
                if (!found) colour = 0xffffffff;
                draw_label(list, l, t, r, b, caption, colour, 0, true, 12, false, true);
            }
        } else if (type == "HORIZBAR") {
            const float w = float(node.int_prop("BTN_WIDTH", 14)), h = float(node.int_prop("BTN_HEIGHT", 16));
            const float m = (t + b) / 2;
            const std::string left = node.str_prop("LEFTUT"), right = node.str_prop("RIGHTUT");
            if (!left.empty()) draw_sprite(list, left, 0, sprite_frames(left, h), l, m - h / 2, l + w, m + h / 2);
            if (!right.empty()) draw_sprite(list, right, 0, sprite_frames(right, h), r - w, m - h / 2, r, m + h / 2);
        } else if (type == "VALUEBAR") {
            const std::string bottom = node.str_prop("BOTTOMUT");
            if (!bottom.empty()) draw_sprite(list, bottom, 0, 1, l, t, r, b);
        }
    }
    for (const PageNode& child : node.children) draw_node(list, child, hidden);
}

void Page::draw(std::span<const int> hidden) const {
    if (!loaded) return;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    draw_node(list, *this, hidden);
    std::vector<const PageNode*> flows;
    find_all("FLOWTEXT", flows);
    for (const PageNode* node : flows) {
        float l, t, r, b;
        if ((!hidden.empty() && listed(hidden, node->id())) || !usable_rect(*node, l, t, r, b)) continue;
        bool found = false;
        uint32_t colour = node->color("COLOR", &found);
        if (!found) colour = 0xff4a4afb;
        flow_text(list, l, t, r, b, node->str_prop("MSG"), colour);
    }
}

}  // namespace lkv::ui
