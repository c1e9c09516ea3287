#pragma once
// Stonewatch page files: a screen's controls as nested starred blocks with keyword properties,
// read into a tree that the page drawing and the screens search by control ID.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ImDrawList;

namespace kv1::data {
class ClientFolder;
}

namespace lkv::ui {

struct PageIndex;

struct PageNode {
    std::string type;  // as written after the "*"
    std::string note;  // the comment before the block's opening brace
    std::map<std::string, std::vector<std::string>, std::less<>> props;  // values as written
    std::vector<PageNode> children;
    // The root's, made when the page is parsed or loaded (copies share it): find and the page's
    // drawing go by it. A tree changed afterwards is indexed again with reindex().
    std::shared_ptr<const PageIndex> index;

    int id() const { return int_prop("ID", 0); }
    // The first value's leading decimal integer (saturated to 32 bits; 0 without digits), else
    // the default when the key is absent or empty.
    int int_prop(std::string_view key, int fallback) const;
    // The first value, without its quotes when quoted.
    std::string str_prop(std::string_view key) const;
    // RECT's first four values: left, top, right, bottom in page units; false (outputs untouched)
    // with fewer than four.
    bool rect(int& left, int& top, int& right, int& bottom) const;
    // Four values alpha, red, green, blue (each clamped to 0..255) as a draw colour; 0 and
    // found false with fewer than four.
    uint32_t color(std::string_view key, bool* found = nullptr) const;
    // Depth first, the node before its children: the first node with the ID (and the type,
    // when one is given).
    const PageNode* find(int id, std::string_view type = {}) const;
    void find_all(std::string_view type, std::vector<const PageNode*>& out) const;
    // find, when the node's rectangle is usable (right > left, right > 0, bottom > 0): the node
    // and its rectangle (outputs untouched otherwise).
    const PageNode* find_usable(int id, std::string_view type, float& left, float& top, float& right,
                                float& bottom) const;
    // find + rect; true when the rectangle is usable (right > left, right > 0, bottom > 0).
    bool rect_of(int id, std::string_view type, float& left, float& top, float& right, float& bottom) const;
    void destroy_children();
    void reindex();
};

struct Page : PageNode {
    bool loaded = false;
    // New with every parse and load: state kept for a page's controls (scroll positions) belongs
    // to one generation, so a reloaded page starts afresh.
    uint64_t generation = 0;
    // Re-reads the page; when it is missing the old tree stays but is marked not loaded.
    bool load(kv1::data::ClientFolder& folder, std::string_view name);
    // Every control's resting picture on the background draw list, then the marquees; controls
    // whose (non-zero) ID is hidden are left out, their children not.
    void draw(std::span<const int> hidden = {}) const;
};

// One node's resting picture, then its subtree.
void draw_node(ImDrawList* draw_list, const PageNode& node, std::span<const int> hidden);

enum class PageToken : uint8_t { End = 0, Name = 1, Open = 2, Close = 3, Value = 4, Newline = 5 };

struct PageLexer {
    std::string_view text;
    size_t pos = 0;
    std::string note;
    PageToken token = PageToken::End;
    std::string token_text;

    void next();
};

// The lobby kind's "<name>.txt" (name lowered, ".txt" added unless present).
Page read_page(kv1::data::ClientFolder& folder, std::string_view name);
// Decoded as pure ASCII or code page 949, then parsed.
Page parse_page(std::span<const uint8_t> bytes);
Page parse_page_text(std::string_view text);

}  // namespace lkv::ui
