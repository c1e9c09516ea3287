// The channel page ("Page1"): the server's channels, four featured shop items and the chat box.
#include <imgui.h>

#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Lobby/lobby_ids.h"
#include "Game/UI/Lobby/lobby_logic.h"
#include "Game/UI/Lobby/lobby_screens.h"

namespace lkv {

namespace {

// Draws the channel page each frame from a cached sheet, the session's channel list and the search
// text, with four featured items priced by the server's sale list or the catalog. The selection in
// UiState is an index into the full channel list and not into the filtered rows, so it is checked
// against the list's size before each use. Clicks call the session directly, while the menu bar's
// action is kept until the page has ended.
uint32_t price_of(App& app, uint8_t kind, uint16_t number, uint32_t catalog) {
    const SaleEntry sale = sale_of(app.session.shop_config(), kind, number);
    if (sale.listed) {
        // A listed item without any offer falls through to the catalog price.
        if (const ShopConfig::Offer* offer = cheapest_offer(sale)) return offer->price;
    }
    return catalog;
}

// k runs from 0 to 3 and picks the rectangle and the badge; 0 and 1 are weapons, 2 and 3 are
// forces. The kind passed to price_of follows that, 0 for weapons and 1 for forces.
void featured_card(App& app, int k) {
    static const float kRects[4][4] = {
        {490, 374, 743, 518}, {744, 374, 997, 518}, {490, 520, 743, 664}, {744, 520, 997, 664}};
    static const char* const kIcons[4] = {"ico_new_1", "ico_hot_1", "ico_new_1", "ico_hot_1"};
    const float x0 = kRects[k][0], y0 = kRects[k][1], x1 = kRects[k][2], y1 = kRects[k][3];
    ui::Image picture;
    std::string name, price;
    bool known = false;
    if (k < 2) {
        // If the model is not in the weapon table, known stays false and the card shows just its
        // dark ground and its badge.
        if (const WeaponDef* w = weapon_by_model(k == 0 ? "evl_scar_h" : "ak74")) {
            known = true;
            picture = weapon_picture(app, *w);
            name = w->title;
            price = featured_price_text(price_of(app, 0, w->wire_number(), w->price), false);
        }
    } else {
        const std::span<const ForceDef> list = forces();
        // Card 2 takes the last force, and card 3 the sixth, or the last if there are fewer. With
        // 10 forces these are indexes 9 and 5; with 4 both are 3.
        const size_t index = k == 2 ? list.size() - 1 : std::min<size_t>(list.size() - 1, 5);
        if (const ForceDef* f = force_by_number(list[index].number)) {
            known = true;
            picture = force_portrait(app, f->number);
            name = f->name;
            price = featured_price_text(price_of(app, 1, f->number, f->price), true);
        }
    }
    ui::fill(x0 + 9, y0 + 9, x1 - 9, y1 - 9, 0xaa000000);
    if (known && picture.texture != 0) {
        const float sw = x1 - x0 - 24, sh = y1 - y0 - 44;
        // The smaller ratio fits the picture inside without distorting it, and the floor of 1
        // avoids dividing by 0. A card of 253 by 144 leaves 229 by 100, so a picture of 512 by 256
        // is scaled by about 0.39 to 200 by 100.
        const float s = std::min(sw / std::max(picture.width, 1.0f), sh / std::max(picture.height, 1.0f));
        const float w = picture.width * s, h = picture.height * s;
        const float cx = (x0 + x1) / 2, cy = y0 + 12 + (y1 - y0 - 44) / 2;
        ui::image(picture, cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2);
    }
    if (known) {
        // Name and price share one strip and are kept apart by their alignment, 0 for the name and
        // 2 for the price.
        ui::label(x0 + 10, y1 - 28, x1 - 10, y1 - 12, name, 0xffe8ecec, 0, true, 12);
        ui::label(x0 + 10, y1 - 28, x1 - 10, y1 - 12, price, 0xff6ec4e0, 2, true, 12);
    }
    // The badge is drawn at the sprite's own size, and is skipped when the sheet does not have it.
    if (app.ui_art.find_sprite(kIcons[k])) {
        const ui::SpriteRef ref = app.ui_art.sprite(kIcons[k]);
        ui::sprite(kIcons[k], 0, 1, x0 + 6, y0 + 6, x0 + 6 + ref.size.x, y0 + 6 + ref.size.y);
    }
}

}  // namespace

// Widgets are drawn and answered in the same pass, so their order matters: the rows are filtered
// before the search box is edited, and typed text therefore changes the list in the next frame.
void channel_page(App& app) {
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    read_ahead_pages(app);
    ui::Page& page = cached_sheet(app, "Page1");
    ui::begin_page("##page_channel");
    const int action = draw_menu_bar(app, -1);
    page.draw({});
    // Gives the reference below something lasting to bind to while no channel list has arrived.
    static const std::vector<proto::ChannelInfo> kNone;
    const std::vector<proto::ChannelInfo>& channels = s.channel_list ? s.channel_list->channels : kNone;
    const std::vector<LobbyRow> shown = channel_rows(channels, lobby_state(app).channel_search);
    static const std::string kTitles[] = {"Condition", "Channel name", "Players"};
    const ui::ListPick pick = ui::node_listbox(page, kChannelsList, to_list_rows(app, shown), ui.selected_channel, kTitles);
    // A click that hits no row has a negative key and leaves the selection as it was.
    if (pick.clicked && pick.key >= 0) ui.selected_channel = pick.key;
    // Works on the row under pick.key even without a click, so the entry text can show as a hint.
    // A double click joins directly, but only a channel that may be entered.
    if (pick.key >= 0 && size_t(pick.key) < channels.size() && channels[size_t(pick.key)].may_enter) {
        const proto::ChannelInfo& c = channels[size_t(pick.key)];
        if (!c.entry_text.empty()) ui::set_hint(c.entry_text.c_str());
        if (pick.double_clicked) s.join_channel(c.id);
    }
    for (const LobbyRow& r : shown) {
        if (app.autotest_on) tour_list_row(app, page, kChannelsList, shown, r.key, "channel:" + std::to_string(channels[size_t(r.key)].id));
    }
    // Tests the unfiltered list, so a search without matches does not claim that the server is
    // still being asked.
    if (channels.empty()) {
        ui::label(40, 230, 454, 260, "Asking the server for its channels...", 0xff7a8080, 1, true, 12);
    }
    // The stored index can outlive a refresh that brings a shorter list: 6 with only 5 channels
    // disables the button instead of reading past the end.
    const bool can_enter = ui.selected_channel >= 0 && size_t(ui.selected_channel) < channels.size() &&
                           channels[size_t(ui.selected_channel)].may_enter;
    if (ui::node_button(page, kChannelsEnter, can_enter, nullptr, "Enter the channel", false) && can_enter) {
        s.join_channel(channels[size_t(ui.selected_channel)].id);
    }
    tour_spot_node(app, page, kChannelsEnter, "Enter the channel");
    if (ui::node_button(page, kChannelsRefresh, true, nullptr, "Refresh", false)) s.list_channels();
    ui::node_edit(page, kChannelsSearchBox, lobby_state(app).channel_search, nullptr, false);
    // Selects the first match by its key. If channels 2 and 5 pass the filter, the selection
    // becomes 2 and not 0.
    if (ui::node_button(page, kChannelsSearch, true, nullptr, "Search", false) && !shown.empty()) ui.selected_channel = shown.front().key;
    for (int k = 0; k < 4; ++k) featured_card(app, k);
    // The three numbers are the sheet's nodes for the log, the input line and the mode picker;
    // false selects the lobby's chat.
    draw_chat_box(app, page, 13, 12, 14, false);
    if (ui::node_button(page, kChannelsBack, true, nullptr, "Back to the servers", false)) {
        // The connection is ended before the server screen is shown, so that screen does not open
        // with this session still on a server.
        s.disconnect("left");
        app.go(Screen::servers);
    }
    if (ui::node_button(page, kChannelsExit, true, nullptr, "Exit Stonewatch", false)) ui.quit_open = true;
    draw_status_line(app, "Channel Select");
    ui::end_page();
    // Runs after end_page, so an action that changes the screen cannot interrupt a page that is
    // half drawn.
    page_action(app, action);
}

}  // namespace lkv
