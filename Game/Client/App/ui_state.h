#pragma once
// What the immediate-mode pages remember between frames: open windows, chosen tabs, typed text,
// progress notice ids and editing copies. One record per App; pages change its fields directly.
// Only the fields the App itself reads or writes, and those the pages' texts name, are here; the
// pages add their own working fields as they come.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Game/Client/App/emblem_maker.h"
#include "Game/Client/App/settings.h"
#include "Game/Client/Web/web_rows.h"
#include "Game/Rules/channels.h"
#include "Game/Rules/emblem.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/rewards.h"
#include "Game/Rules/room_settings.h"
#include "Game/Rules/shop_config.h"

namespace lkv {

// The staff panel's channel editor; the channel itself is UiState::channel_form.
struct StaffChannelEditor {
    int32_t selected = -1;  // id of the picked channel; 0 while a new one is made; -1 none
    std::string maps_text;
    bool loaded = false;  // channel_form holds something to edit
    std::string motd;
    bool motd_loaded = false;

    // Takes a copy of `channel` into the form, its maps as text joined by ", ".
    void load(ChannelInfo& form, const ChannelInfo& channel) {
        form = channel;
        maps_text.clear();
        for (const std::string& m : channel.maps) {
            if (!maps_text.empty()) maps_text += ", ";
            maps_text += m;
        }
        loaded = true;
    }
};

// A capsule being turned: from the request until its result window is dismissed. Cleared means
// exactly these initial values.
struct CapsuleTurn {
    uint16_t capsule = 0;
    double started = -1;   // App clock when the turn began; -1 no turn
    std::optional<CapsuleResult> result;
    double revealed = -1;  // App clock when the result was revealed; -1 before
    bool shaking() const { return started >= 0 && revealed < 0; }
};

// The kit as the inventory first found it, for "Put your kit back as you found it".
struct KitSnapshot {
    uint8_t force = 0;
    Loadout weapons;
};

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
    // Shop and inventory pages. Weapons are kept by their wire numbers (never negative).
    int32_t weapon_class_tab = 0;
    int32_t picked = -1;
    int32_t shop_slot_tab = 0;
    int32_t inventory_tab = 1;
    int32_t slot_tab = 0;
    int32_t shown_force = -1;  // -1: the worn force
    int32_t force_scroll = 0;
    bool kit_snapshot_taken = false;
    KitSnapshot kit_snapshot;
    int32_t picked_part = -1;
    int32_t buy_ware = -1;  // -1: the buy dialog is closed
    int32_t buy_kind = 2;
    int32_t buy_option = 0;
    bool buy_gift = false;
    std::string buy_friend;
    int32_t item_shop_tab = 0;
    int32_t deal_ware = -1;
    int32_t deal_kind = 0;
    int32_t deal_sell = 0;
    int32_t use_item = -1;
    int32_t use_value = 0;
    std::string use_text;
    // The Gift tab's picked row: a box 0..9, else the row's kind in the high word and its id.
    int64_t picked_gift = -1;
    // Rewards window and box opening.
    double box_anim_start = -1;
    // Capsule machine.
    int32_t capsule = -1;
    int32_t capsule_page = 0;
    int32_t coin_pack = 1;
    CapsuleTurn capsule_turn;
    bool id_card_open = false;
    std::string id_card_name;

    // Options.
    bool options_open = false;
    int32_t options_tab = 0;
    int32_t key_capture = -1;
    int32_t pad_capture = -1;  // while 0 or more the pad does not act on the interface
    Settings settings_edit;    // the options dialog's working copy
    int32_t system_page = 0;    // Display, Graphics, Sound, Game, Crosshair, Fidelity
    int32_t controls_page = 0;  // keys, Controller, radio, Match
    double capture_started = 0;  // App clock when the running key or pad capture began
    int32_t fidelity_clicks = 0;
    int32_t touch_arrange_state = 0;  // the control picked in the touch-layout editor

    // Modal windows.
    bool credits_open = false;
    bool touch_editor_open = false;
    bool renderer_restart_open = false;
    bool clans_open = false;

    // Staff tools.
    bool staff_open = false;
    int32_t staff_tab = 0;
    ChannelInfo channel_form;
    bool staff_busy = false;
    // The staff editors' working copies: while clean (and not being saved) each follows the
    // Session's latest configuration; an edit keeps it until its save is taken or it is undone.
    struct RewardsEditState {
        RewardsConfig copy;
        bool present = false;
        bool dirty = false;
        bool requested = false;  // asked for since the tab was last opened
        uint32_t saving = 0;     // the save under way (Session::rewards_save), 0 none
        std::string refusal;     // why the last save was not taken; empty once one is
        // The calendar.
        int32_t selected_event = 0;
        int32_t template_theme = 1;
        double delete_time = -10;
        // The rewards tab.
        int32_t rewards_page = 0;
        int32_t selected_box = 0;
        int32_t pool_page = 0;
    } rewards_edit;
    struct ShopEditState {
        ShopConfig copy;
        bool present = false;
        bool dirty = false;
        uint32_t saving = 0;  // the save under way (Session::shop_save), 0 none
        std::string refusal;
        int32_t shop_page = 0;
        int32_t category = 0;
        int32_t selected_ware = -1;
        std::string search;
        int32_t selected_capsule = 0;
        int32_t selected_bag = 0;
        double delete_time = -10;  // the capsules' and bags' Delete
    } shop_edit;

    // Report and vote dialogs, with the player chosen (0 none), the reason 0..5 and the words;
    // the result screen's entry time.
    bool report_open = false;
    bool vote_call_open = false;
    uint32_t report_target = 0;  // the reported soldier's id on the game server
    std::string report_name;
    int32_t report_reason = 0;
    std::string report_text;
    uint32_t vote_target = 0;
    double result_shown_at = 0;

    // Rewards, friends, invitations, quit.
    bool rewards_open = false;
    int32_t rewards_tab = 0;
    bool friends_open = false;  // the web poll runs at the chat interval while it is open
    int32_t friends_tab = 0;
    bool invite_open = false;  // INVITE TO THE ROOM, on the room screen only
    bool quit_open = false;

    // The emblem maker, the clans window, the clan page and list, and the ID card.
    EmblemMaker emblem;
    int32_t clan_tab = 0;     // 0..3 the clan page's tabs; 3 join and 4 found without a clan
    Emblem found_mark;        // the founding form's mark
    int32_t found_piece = 0;  // 0 background, 1 frame, 2 symbol
    std::string found_name;
    std::string found_notice;
    std::string selected_clan;
    double browsed_at = -100;  // the App clock of the last directory request
    std::string selected_member;
    std::string clan_invite_name;  // the members tab's typed code name
    bool notice_editing = false;
    std::string notice_text;
    double clan_confirm_time = -10;  // a two-click button's first click
    int32_t clan_confirm_key = 0;
    std::string clan_confirm_name;
    int32_t id_card_tab = 0;  // 0 record, 1 equipment, 2 weapons
    bool id_card_editing = false;
    std::string id_card_draft;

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
    std::string invite_name;  // the invite dialog's typed code name
    int32_t shop_return = 3;  // the screen the shop and recordings go back to
    bool recordings_asked = false;
    bool staff_reports_asked = false;
    double credits_opened = 0;
    float credits_offset = 0;
    bool credits_user_scrolled = false;

    // The staff panel's tabs (staff_reports_asked: the current tab's list was asked for).
    std::string staff_confirm_key;  // the one two-click action armed: its kind and target
    double staff_confirm_at = -10;
    bool reports_open_only = true;
    uint32_t selected_report = 0xffffffff;
    bool every_server = false;
    std::string account_search;
    std::string action_reason;
    int32_t mute_length = 1;
    int32_t ban_length = 1;
    int32_t edit_kind = 1;
    std::string edit_text;
    int32_t role_pick = 0;
    std::string reset_note;
    uint32_t staff_selected_recording = 0xffffffff;
    std::optional<uint32_t> staff_watch_match;  // the recording the panel itself asked to watch
    StaffChannelEditor channel_editor;
    GamesConfig games_copy;
    bool games_loaded = false;
    std::string map_search;
    std::vector<std::string> map_keys;
    uint64_t staff_selected_server = 0;
    int32_t tier_pick = 0;
    std::string server_reason;
    // The friends window, the soldier menu and room invitations.
    std::string friend_pick;  // shared with the lobby's friend panel
    std::string add_name;
    std::string whisper_to;
    std::string whisper_text;
    uint32_t mail_pick = 0;
    // The two-click confirmation of Remove, Block and Report: App clock of the arming click.
    double confirm_time = -10;
    std::string confirm_target;  // a code name, or a mail id in decimal
    int32_t confirm_kind = 0;    // 1 remove, 2 block, 3 report
    std::map<std::string, double> invited_at;  // code name -> App clock of the last invitation
    std::string invite_pick;
    uint32_t soldier_id = 0;
    std::string soldier_name;
    std::string soldier_clan;
    bool soldier_menu_request = false;
    // The recordings page: the selected row's match id and its memo editor.
    uint32_t selected_recording = 0;
    std::string selected_recording_key;  // the row's key: two servers' matches may share an id
    bool memo_editing = false;
    std::string memo_text;
};

}  // namespace lkv
