/*
 * Draws the resting pictures of a page's nodes, the look they have before live widgets go over
 * them. index_page walks the tree once and copies out what each picture needs, and Page::draw
 * replays those records on each frame. A page without an index takes the slower path, where
 * draw_node walks the tree and reads the properties as it goes. Both paths hold the same rules for
 * each node type, so a change to one needs the same change in the other. In both, flowing texts
 * come after the other pictures and so lie over them.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Game/UI/Kit/page.h"
#include "Game/UI/Kit/page_index.h"
#include "Game/UI/Kit/page_space.h"

namespace lkv::ui {
namespace {

bool listed(std::span<const int> ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The node's height decides the frame count: a sprite record 64 high in a node 16 high is taken as
// 4 frames, of which frame 0 is drawn.
void frame_sprite(ImDrawList* list, const std::string& name, float l, float t, float r, float b) {
    if (name.empty()) return;
    draw_sprite_fitted(list, name, 0, b - t, l, t, r, b, 0xffffffff);
}

// Nodes of these types show one frame of their sprite, where an IMAGE stretches the whole sprite
// over its rectangle.
bool frame_type(const std::string& type) {
    return type == "TAB" || type == "BUTTON" || type == "BUTTONTAB" || type == "LEFT" || type == "RIGHT";
}

// What draw_node draws for the node itself, read once.
void add_picture(const PageNode& node, std::vector<PageIndex::Picture>& out) {
    PageIndex::Picture p;
    // Returning here drops this node's picture alone; index_node still goes on to its children.
    if (!usable_rect(node, p.left, p.top, p.right, p.bottom)) return;
    p.id = node.id();
    const std::string& type = node.type;
    using Look = PageIndex::Look;
    if (frame_type(type)) {
        p.look = Look::Frame;
        p.name = node.str_prop("UNITTEX");
        if (p.name.empty()) return;
    } else if (type == "IMAGE") {
        p.name = node.str_prop("UNITTEX");
        bool has_back = false;
        p.colour = node.color("BACKCOLOR", &has_back);
        // A sprite wins over a back colour. The colour read above is then left unused, since
        // draw_picture tints an image plain white.
        if (!p.name.empty())
            p.look = Look::Image;
        else if (has_back)
            p.look = Look::Fill;
        else
            return;
    } else if (type == "LINEFRAME") {
        p.look = Look::Line;
    } else if (type == "TEXT") {
        p.look = Look::Text;
        p.name = node.str_prop("TEXT");
        // The match is case-sensitive and finds the word anywhere in the caption. The height is
        // tested here because usable_rect accepts a bottom at or above the top.
        if (p.name.empty() || p.name.find("Coin") != std::string::npos || p.name.find("CASH") != std::string::npos ||
            !(p.bottom > p.top))
            return;
        bool found = false;
        p.colour = node.color("FONTCOLOR", &found);
        if (!found) p.colour = 0xffffffff;
    } else if (type == "HORIZBAR") {
        p.look = Look::HorizBar;
        p.width = float(node.int_prop("BTN_WIDTH", 14));
        p.height = float(node.int_prop("BTN_HEIGHT", 16));
        p.name = node.str_prop("LEFTUT");
        p.second = node.str_prop("RIGHTUT");
    } else if (type == "VALUEBAR") {
        p.look = Look::ValueBar;
        p.name = node.str_prop("BOTTOMUT");
        if (p.name.empty()) return;
    } else {
        return;
    }
    out.push_back(std::move(p));
}

// Records a node before its children, so the records follow drawing order. The path is one shared
// scratch vector that must be back to its entry state on return.
void index_node(const PageNode& node, std::vector<uint32_t>& path, PageIndex& index) {
    // The path is copied into the record: {2, 0} leads to the first child of the root's third
    // child, and the root's own path is empty.
    PageIndex::Found found{node.type, path};
    found.usable = usable_rect(node, found.left, found.top, found.right, found.bottom);
    if (node.type == "LISTBOX") {
        // Taken before the push, the size is the position the new layout will have.
        found.list = int32_t(index.lists.size());
        index.lists.push_back(list_layout(node));
    }
    // Nodes that share an ID are kept side by side in walk order, which lets entry return the
    // first match.
    index.by_id[node.id()].push_back(std::move(found));
    add_picture(node, index.pictures);
    if (node.type == "FLOWTEXT") {
        PageIndex::Flow flow;
        flow.id = node.id();
        // An unusable flow is still stored, and Page::draw skips it by this flag.
        flow.usable = usable_rect(node, flow.left, flow.top, flow.right, flow.bottom);
        bool found = false;
        flow.colour = node.color("COLOR", &found);
        if (!found) flow.colour = 0xff4a4afb;
        flow.message = node.str_prop("MSG");
        index.flows.push_back(std::move(flow));
    }
    for (size_t i = 0; i < node.children.size(); ++i) {
        path.push_back(uint32_t(i));
        index_node(node.children[i], path, index);
        path.pop_back();
    }
}

void draw_picture(ImDrawList* list, const PageIndex::Picture& p) {
    using Look = PageIndex::Look;
    const float l = p.left, t = p.top, r = p.right, b = p.bottom;
    switch (p.look) {
    case Look::Frame: frame_sprite(list, p.name, l, t, r, b); break;
    case Look::Image: draw_sprite(list, p.name, 0, 1, l, t, r, b, 0xffffffff); break;
    case Look::Fill: list->AddRectFilled(page_point(l, t), page_point(r, b), p.colour); break;
    case Look::Line: frame_line(list, l, t, r, b, 0xff4e5050); break;
    case Look::Text: draw_label(list, l, t, r, b, p.name, p.colour, 0, true, 12, false, true); break;
    case Look::HorizBar: {
        // The two end buttons are centred on the bar's height: with top 100, bottom 120 and a
        // button 16 high, they span 102 to 118.
        const float w = p.width, h = p.height, m = (t + b) / 2;
        if (!p.name.empty()) draw_sprite_fitted(list, p.name, 0, h, l, m - h / 2, l + w, m + h / 2);
        if (!p.second.empty()) draw_sprite_fitted(list, p.second, 0, h, r - w, m - h / 2, r, m + h / 2);
        break;
    }
    case Look::ValueBar: draw_sprite(list, p.name, 0, 1, l, t, r, b); break;
    }
}

}  // namespace

// Nodes are recorded by child indices and copied values rather than pointers, so the index does
// not depend on where the tree lies in memory. It does go stale when children are added, removed
// or reordered, or their properties change.
std::shared_ptr<const PageIndex> index_page(const PageNode& root) {
    auto index = std::make_shared<PageIndex>();
    std::vector<uint32_t> path;
    index_node(root, path, *index);
    return index;
}

PageIndex::ListLayout list_layout(const PageNode& node) {
    PageIndex::ListLayout layout;
    for (const PageNode& child : node.children) {
        if (child.type != "COLUMN") continue;
        layout.columns.push_back({child.str_prop("TITLE"), float(child.int_prop("WIDTH", 60))});
    }
    // The property's presence is enough; its value is not read.
    layout.scroll_column = node.props.count("SCROLLID") > 0;
    // The title bar stays on unless the property reads exactly "false", so a node without it has
    // one.
    layout.title_bar = node.str_prop("TITLEBAR") != "false";
    return layout;
}

const PageIndex::Found* PageIndex::entry(int id, std::string_view type) const {
    const auto it = by_id.find(id);
    if (it == by_id.end()) return nullptr;
    // With a TEXT and then a BUTTON under one ID, asking for "BUTTON" gives the second and an
    // empty type gives the first.
    for (const Found& found : it->second)
        if (type.empty() || found.type == type) return &found;
    return nullptr;
}

const PageNode* PageIndex::node_at(const PageNode& root, const Found& found) {
    const PageNode* node = &root;
    // The root must have the same child layout as the tree that was indexed, as each step indexes
    // the children directly.
    for (uint32_t i : found.path) node = &node->children[i];
    return node;
}

const PageNode* PageIndex::find(const PageNode& root, int id, std::string_view type) const {
    const Found* found = entry(id, type);
    return found ? node_at(root, *found) : nullptr;
}

void draw_node(ImDrawList* list, const PageNode& node, std::span<const int> hidden) {
    // Hiding covers the node itself and not its children, which are still drawn below. A node with
    // ID 0 cannot be hidden here.
    const bool hide = !hidden.empty() && node.id() != 0 && listed(hidden, node.id());
    float l = 0, t = 0, r = 0, b = 0;
    if (!hide && usable_rect(node, l, t, r, b)) {
        const std::string& type = node.type;
        if (frame_type(type)) {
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
    // ImGui renders this list behind its windows, so widgets drawn to a window's list appear over
    // the page.
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    if (index) {
        for (const PageIndex::Picture& picture : index->pictures)
            if (hidden.empty() || picture.id == 0 || !listed(hidden, picture.id)) draw_picture(list, picture);
        for (const PageIndex::Flow& flow : index->flows) {
            // For flowing texts the hidden list also holds for ID 0, unlike for the pictures
            // above.
            if ((!hidden.empty() && listed(hidden, flow.id)) || !flow.usable) continue;
            flow_text(list, flow.left, flow.top, flow.right, flow.bottom, flow.message, flow.colour);
        }
        return;
    }
    draw_node(list, *this, hidden);
    std::vector<const PageNode*> flows;
    find_all("FLOWTEXT", flows);
    for (const PageNode* node : flows) {
        float l, t, r, b;
        if ((!hidden.empty() && listed(hidden, node->id())) || !usable_rect(*node, l, t, r, b)) continue;
        bool found = false;
        uint32_t colour = node->color("COLOR", &found);
        // The same fallback colour stands in index_node and node_flowtext, and the three have to
        // agree for a text to look alike on each path.
        if (!found) colour = 0xff4a4afb;
        flow_text(list, l, t, r, b, node->str_prop("MSG"), colour);
    }
}

}  // namespace lkv::ui
