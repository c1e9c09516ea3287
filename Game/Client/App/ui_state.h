#pragma once
// What the immediate-mode pages remember between frames: open windows, chosen tabs, typed text,
// progress notice ids and editing copies. One record per App; pages change its fields directly.
// Only the fields the App itself reads or writes, and those the pages' texts name, are here; the
// pages add their own working fields as they come.
#include <cstdint>
#include <optional>
#include <string>

#include "Game/Client/App/settings.h"
#include "Game/Rules/channels.h"
#include "Game/Rules/emblem.h"
#include "Game/Rules/rewards.h"
#include "Game/Rules/room_settings.h"
#include "Game/Rules/shop_config.h"

namespace lkv {

struct UiState {
    UiState();

    // Sign-in, join and account forms.
    int32_t selected_server = 0;
    bool signin_open = false;
    bool create_account = false;
    bool signin_busy = false;
    int32_t signin_progress = 0;  // progress notice id, 0 none
    std::string signin_user;
    std::string signin_password;   // also "New password again" of the change-password dialog
    std::string signin_password2;
    std::string form_error;
    bool join_busy = false;
    double join_started = 0;
    int32_t join_progress = 0;
    bool server_password_open = false;
    std::string server_password;
    bool change_password_open = false;
    std::string old_password;
    std::string new_password;
    std::string codename_text;

    // Lobby and room.
    int32_t lobby_room = -1;  // chosen room row, -1 none
    int32_t lobby_mode = 0;
    bool make_room_open = false;
    RoomSettings room_form;   // "Let's play!" on "missile"
    bool room_password_open = false;
    std::string room_password;

    // Shop, ID card.
    int32_t shop_page = 0;  // 0..4; 4 is the capsule machine, which reads the capsule results
    bool id_card_open = false;
    std::string id_card_name;

    // Options.
    bool options_open = false;
    int32_t options_tab = 0;
    int32_t key_capture = -1;
    int32_t pad_capture = -1;  // while 0 or more the pad does not act on the interface
    Settings settings_edit;    // the options dialog's working copy

    // Modal windows.
    bool credits_open = false;
    bool touch_editor_open = false;
    bool renderer_restart_open = false;
    bool clans_open = false;
    Emblem found_clan_mark;
    bool emblem_open = false;
    Emblem emblem_edit;

    // Staff tools.
    bool staff_open = false;
    int32_t staff_tab = 0;
    ChannelInfo channel_form;
    bool staff_busy = false;
    std::optional<RewardsConfig> rewards_edit;
    std::optional<ShopConfig> shop_edit;

    // Report and vote dialogs.
    bool report_open = false;
    bool vote_call_open = false;

    // Rewards, friends, invitations, quit.
    bool rewards_open = false;
    int32_t rewards_tab = 0;
    bool friends_open = false;  // the web poll runs at the chat interval while it is open
    int32_t friends_tab = 0;
    bool room_invite_open = false;
    bool quit_open = false;

    // The lobby-side pages (boot to room) and their windows.
    std::string new_password2;
    int32_t server_filter = 0;  // 0 All, 1 Official, 2 Community, 3 Favourites
    bool server_recent = false;
    bool hide_full = false, hide_locked = false, hide_above_rank = false, hide_download = false;
    bool signin_auto_opened = false;
    std::string chat_input;
    int32_t chat_mode = 0;
    int32_t force_index = 0;
    int32_t selected_channel = 0;
    int32_t lobby_tab = 0;
    bool room_time_picked = false;
    uint16_t room_password_room = 0;
    bool keep_recordings = false;
    std::string room_invite_search;
    int32_t shop_pick[2] = {-1, -1};
    int32_t shop_return = 1;  // the screen the shop and recordings go back to
    bool recordings_asked = false;
    bool staff_reports_asked = false;
    double credits_opened = 0;
    float credits_offset = 0;
    bool credits_user_scrolled = false;

    // The recordings page: the selected row's match id and its memo editor.
    uint32_t selected_recording = 0;
    std::string selected_recording_key;  // the row's key: two servers' matches may share an id
    bool memo_editing = false;
    std::string memo_text;
};

}  // namespace lkv
