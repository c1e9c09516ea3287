#pragma once
// What a parsed page is indexed by: its nodes by ID, and every node's resting picture with the
// properties it reads, so that a frame neither walks the tree nor reads properties to find and
// draw them. Made once from the tree when the page is parsed; the root holds it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lkv::ui {

struct PageNode;

struct PageIndex {
    // A node as the depth-first walk meets it: its type and the child indices that lead to it.
    struct Found {
        std::string type;
        std::vector<uint32_t> path;
        // The node's rectangle when usable (right > left, right > 0, bottom > 0).
        bool usable = false;
        float left = 0, top = 0, right = 0, bottom = 0;
        int32_t list = -1;  // a LISTBOX node's layout in lists
    };
    std::unordered_map<int, std::vector<Found>> by_id;  // each ID's nodes in walk order

    // A LISTBOX node's columns as written, whether it has a scroll column and a title bar.
    struct ListLayout {
        struct Column {
            std::string title;
            float width = 60;
        };
        std::vector<Column> columns;
        bool scroll_column = false;
        bool title_bar = true;
    };
    std::vector<ListLayout> lists;

    enum class Look : uint8_t { Frame, Image, Fill, Line, Text, HorizBar, ValueBar };
    // One node's resting picture, in walk order; nodes without one are left out.
    struct Picture {
        int id = 0;
        Look look = Look::Frame;
        float left = 0, top = 0, right = 0, bottom = 0;
        std::string name, second;  // the sprites, or the caption
        uint32_t colour = 0;
        float width = 0, height = 0;  // a bar's button
    };
    std::vector<Picture> pictures;

    struct Flow {
        int id = 0;
        bool usable = false;
        float left = 0, top = 0, right = 0, bottom = 0;
        uint32_t colour = 0;
        std::string message;
    };
    std::vector<Flow> flows;  // the FLOWTEXT nodes in walk order

    // As PageNode::find over the root the index was made from.
    const PageNode* find(const PageNode& root, int id, std::string_view type) const;
    // The first node with the ID and type (any, when empty), or null.
    const Found* entry(int id, std::string_view type) const;
    static const PageNode* node_at(const PageNode& root, const Found& found);
};

std::shared_ptr<const PageIndex> index_page(const PageNode& root);
// What node_listbox reads from a LISTBOX node.
PageIndex::ListLayout list_layout(const PageNode& node);

}  // namespace lkv::ui
