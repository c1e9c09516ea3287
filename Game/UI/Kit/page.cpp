/*
 * Turns page text into a tree of nodes and answers lookups on it. PageLexer hands out one token at
 * a time; parse_page_text collects the top-level blocks, read_block fills each one recursively,
 * and the finished root is indexed. Lookups go by that index when the node has one and walk the
 * tree otherwise, so a changed tree needs reindex before the next search. Parsing and loading take
 * a new generation from the current kit, which lets state kept per page notice a reload.
 */
#include "Game/UI/Kit/page.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "Engine/Core/strings.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Archives/keys.h"
#include "Game/UI/Kit/kit_state.h"
#include "Game/UI/Kit/page_index.h"
#include "Game/UI/Kit/page_space.h"

namespace lkv::ui {
namespace {

// Deeper blocks are not entered: their contents land on the enclosing block.
constexpr int kMaxDepth = 64;

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }

// Reads the leading integer and ignores what follows: "-12px" gives -12, while "abc" and a value
// still in its quotes give 0.
int read_int(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capping at 2^32 after each digit keeps the next multiplication by ten well inside 64
        // bits, however long the number is. The cap lies beyond the 32-bit range, so the clamp
        // below still saturates: 99999999999 becomes 2147483647.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(1) << 32);
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max()));
}

// Entered with the lexer on the opening brace and left on the closing one or at the end of the
// text; the caller steps past it. The depth limit bounds the recursion on deeply nested input.
void read_block(PageLexer& lex, PageNode& node, int depth) {
    if (depth > kMaxDepth) return;
    lex.next();
    for (;;) {
        switch (lex.token) {
            case PageToken::End:
            case PageToken::Close: return;
            case PageToken::Name: {
                std::string key = std::move(lex.token_text);
                // Cleared here so that a child's note can only be a comment standing between its
                // name and its brace.
                lex.note.clear();
                std::vector<std::string> values;
                lex.next();
                // Values end with the line, but the brace may stand on a later one, so newlines
                // are skipped before looking for it. Values between a block's name and its brace
                // are dropped.
                while (lex.token == PageToken::Value) {
                    values.push_back(std::move(lex.token_text));
                    lex.next();
                }
                while (lex.token == PageToken::Newline) lex.next();
                if (lex.token == PageToken::Open) {
                    // A CHILD block is only a wrapper: its children move up into this node and its
                    // own properties are dropped. COMMON is the reverse: its properties are merged
                    // in, replacing those of the same name, and its children are dropped.
                    if (key == "CHILD") {
                        PageNode block;
                        read_block(lex, block, depth + 1);
                        for (PageNode& child : block.children) node.children.push_back(std::move(child));
                    } else if (key == "COMMON") {
                        PageNode block;
                        read_block(lex, block, depth + 1);
                        for (auto& [k, v] : block.props) node.props[k] = std::move(v);
                    } else {
                        PageNode child;
                        child.type = std::move(key);
                        child.note = lex.note;
                        read_block(lex, child, depth + 1);
                        node.children.push_back(std::move(child));
                    }
                    lex.next();
                } else if (!values.empty() || node.props.find(key) == node.props.end()) {
                    // A later line with values replaces an earlier one, but a bare key does not:
                    // after "*ID 5", a lone "*ID" leaves 5 in place. A bare key seen for the first
                    // time is kept with no values.
                    node.props[std::move(key)] = std::move(values);
                }
                break;
            }
            default: lex.next(); break;
        }
    }
}

}  // namespace

// Moves to the next token. Comments are not tokens: the latest one is left in note. At the end of
// the text it keeps returning End, so a further call does no harm.
void PageLexer::next() {
    token_text.clear();
    while (pos < text.size()) {
        const char c = text[pos];
        // Tested before space(), which also accepts a newline and would swallow the token that
        // ends a property's values.
        if (c == '\n') {
            ++pos;
            token = PageToken::Newline;
            return;
        }
        if (space(c)) {
            ++pos;
            continue;
        }
        if (c == '"') {
            const size_t close = text.find('"', pos + 1);
            // The quotes stay in the token and str_prop removes them. Without a closing quote the
            // value runs to the end of the text.
            const size_t end = close == std::string_view::npos ? text.size() : close + 1;
            token_text.assign(text.substr(pos, end - pos));
            pos = end;
            token = PageToken::Value;
            return;
        }
        if (c == '{' || c == '}') {
            ++pos;
            token = c == '{' ? PageToken::Open : PageToken::Close;
            return;
        }
        if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '/') {
            size_t end = text.find('\n', pos + 2);
            if (end == std::string_view::npos) end = text.size();
            note.assign(eng::trim(text.substr(pos + 2, end - pos - 2)));
            pos = end;
            continue;
        }
        const size_t from = pos;
        while (pos < text.size()) {
            const char d = text[pos];
            if (space(d) || d == '{' || d == '}') break;
            if (d == '/' && pos + 1 < text.size() && text[pos + 1] == '/') break;
            ++pos;
        }
        // Never empty: whitespace, braces and the start of a comment were handled above, so the
        // loop took at least one character.
        const std::string_view word = text.substr(from, pos - from);
        if (word[0] == '*') {
            token = PageToken::Name;
            token_text.assign(word.substr(1));
        } else {
            token = PageToken::Value;
            token_text.assign(word);
        }
        return;
    }
    token = PageToken::End;
}

int PageNode::int_prop(std::string_view key, int fallback) const {
    auto it = props.find(key);
    if (it == props.end() || it->second.empty()) return fallback;
    return read_int(it->second.front());
}

std::string PageNode::str_prop(std::string_view key) const {
    auto it = props.find(key);
    if (it == props.end() || it->second.empty()) return {};
    const std::string& v = it->second.front();
    // The length test keeps a lone quote character from counting as both the opening and the
    // closing one.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
    return v;
}

bool PageNode::rect(int& left, int& top, int& right, int& bottom) const {
    auto it = props.find("RECT");
    if (it == props.end() || it->second.size() < 4) return false;
    left = read_int(it->second[0]);
    top = read_int(it->second[1]);
    right = read_int(it->second[2]);
    bottom = read_int(it->second[3]);
    return true;
}

uint32_t PageNode::color(std::string_view key, bool* found) const {
    auto it = props.find(key);
    const bool ok = it != props.end() && it->second.size() >= 4;
    if (found) *found = ok;
    if (!ok) return 0;
    uint32_t c[4];
    for (int i = 0; i < 4; ++i) c[i] = static_cast<uint32_t>(std::clamp(read_int(it->second[size_t(i)]), 0, 255));
    // Packed as alpha, blue, green, red from the highest byte down. The values 255 255 128 0
    // become 0xFF0080FF.
    return c[0] << 24 | c[3] << 16 | c[2] << 8 | c[1];
}

const PageNode* PageNode::find(int wanted, std::string_view wanted_type) const {
    if (index) return index->find(*this, wanted, wanted_type);
    // The type first: it rules out most nodes without reading their properties.
    if ((wanted_type.empty() || type == wanted_type) && id() == wanted) return this;
    for (const PageNode& child : children) {
        if (const PageNode* hit = child.find(wanted, wanted_type)) return hit;
    }
    return nullptr;
}

// Appends in document order, this node included, and does not clear what the caller already has in
// out.
void PageNode::find_all(std::string_view wanted_type, std::vector<const PageNode*>& out) const {
    if (type == wanted_type) out.push_back(this);
    for (const PageNode& child : children) child.find_all(wanted_type, out);
}

const PageNode* PageNode::find_usable(int wanted, std::string_view wanted_type, float& left, float& top, float& right,
                                      float& bottom) const {
    if (index) {
        const PageIndex::Found* found = index->entry(wanted, wanted_type);
        if (!found || !found->usable) return nullptr;
        left = found->left;
        top = found->top;
        right = found->right;
        bottom = found->bottom;
        // The entry is resolved against this tree, because copies of a page share one index.
        return PageIndex::node_at(*this, *found);
    }
    const PageNode* node = find(wanted, wanted_type);
    return node && usable_rect(*node, left, top, right, bottom) ? node : nullptr;
}

bool PageNode::rect_of(int wanted, std::string_view wanted_type, float& left, float& top, float& right,
                       float& bottom) const {
    const PageNode* node = find(wanted, wanted_type);
    int l = 0, t = 0, r = 0, b = 0;
    if (!node || !node->rect(l, t, r, b)) return false;
    left = float(l);
    top = float(t);
    right = float(r);
    bottom = float(b);
    // The outputs are already written even when this returns false for an unusable rectangle; they
    // stay untouched only when the node or its four values are missing.
    return r > l && r > 0 && b > 0;
}

void PageNode::destroy_children() {
    // Swapping with an empty vector also releases the memory, which clear() would keep. Pointers
    // to nodes below this one are invalid afterwards.
    std::vector<PageNode>().swap(children);
    if (index) reindex();
}

void PageNode::reindex() {
    // The old index goes first, because find and find_usable trust an index whenever there is one.
    index.reset();
    index = index_page(*this);
}

namespace {

// The current kit's next page generation; 0 without a kit (a page only read, never drawn).
uint64_t next_generation() {
    KitState* state = kit_if_any();
    return state ? ++state->page_generation : 0;
}

}  // namespace

Page parse_page_text(std::string_view text) {
    PageLexer lex;
    lex.text = text;
    std::vector<PageNode> blocks;
    lex.next();
    while (lex.token != PageToken::End) {
        if (lex.token != PageToken::Name) {
            lex.next();
            continue;
        }
        PageNode node;
        node.type = std::move(lex.token_text);
        node.note = lex.note;
        lex.next();
        while (lex.token == PageToken::Value || lex.token == PageToken::Newline) lex.next();
        // No step forward here: the token may already be the next block's name. A name without a
        // brace is dropped.
        if (lex.token != PageToken::Open) continue;
        read_block(lex, node, 1);
        blocks.push_back(std::move(node));
        lex.next();
    }
    Page page;
    page.generation = next_generation();
    if (blocks.empty()) return page;
    page.loaded = true;
    // A single block becomes the page itself; several are placed under a root of type "PAGE". Only
    // the node part is assigned, so loaded and generation keep the values set above.
    if (blocks.size() == 1) {
        static_cast<PageNode&>(page) = std::move(blocks.front());
    } else {
        page.type = "PAGE";
        page.children = std::move(blocks);
    }
    page.reindex();
    return page;
}

// The nodes hold their own strings, so the decoded text need not outlive the call.
Page parse_page(std::span<const uint8_t> bytes) { return parse_page_text(kv1::data::decode_text(bytes)); }

Page read_page(kv1::data::ClientFolder& folder, std::string_view name) {
    // Lowered before the ending is tested, so "LOGIN.TXT" becomes "login.txt" and gets no second
    // ending.
    std::string key = eng::to_lower(name);
    if (!key.ends_with(".txt")) key += ".txt";
    const auto bytes = folder.read(kv1::data::Kind::lobby, key);
    if (!bytes) return Page();
    return parse_page(*bytes);
}

bool Page::load(kv1::data::ClientFolder& folder, std::string_view name) {
    Page fresh = read_page(folder, name);
    loaded = fresh.loaded;
    // Taken even when the read failed, so state kept for the old tree is reset too. Parsing has
    // already used up a number for the temporary page; gaps do not matter, since only a difference
    // counts.
    generation = next_generation();
    if (loaded) static_cast<PageNode&>(*this) = std::move(static_cast<PageNode&>(fresh));
    return loaded;
}

}  // namespace lkv::ui
