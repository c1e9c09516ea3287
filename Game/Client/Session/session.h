#pragma once
// The client's session: the web half (account, status, sign-in, poll, server list, the caches
// the web calls fill) and the game half (one game-server connection, the join road to Welcome,
// the message dispatch, the match-message queue and the lobby, room, chat, shop and staff sends).
// Everything runs on the main thread; reply handlers run inside the web client's pump and
// server messages inside the session pump.
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/json.h"
#include "Engine/Net/client.h"
#include "Engine/Net/udp.h"
#include "Game/Client/Web/server_list.h"
#include "Game/Client/Web/shop_replies.h"
#include "Game/Client/Web/social.h"
#include "Game/Client/Web/web_rows.h"
#include "Game/Client/Web/web_session.h"
#include "Game/Proto/proto.h"
#include "Game/Proto/request_words.h"
#include "Game/Proto/routes.h"
#include "Game/Rules/channels.h"
#include "Game/Rules/notices.h"
#include "Game/Rules/shop_config.h"

namespace lkv {

// The step of a join under way (0 none).
enum JoinStep : uint8_t {
    JoinNone = 0,
    JoinHelloSent = 1,
    JoinTicketAsked = 2,
    JoinJoinSent = 3,
    JoinManifest = 4,
    JoinAsking = 5,
    JoinDownloading = 6,
    JoinUsingPacks = 7,
    JoinReadySent = 8,
};

// Texts the join road ends with.
inline constexpr const char* kJoinNoAddress = "The server's address could not be found.";
inline constexpr const char* kJoinNotSignedIn = "Sign in to Quorvane first.";
inline constexpr const char* kJoinNoConnection = "Could not open a connection.";
inline constexpr const char* kJoinOtherServer =
    "That address answered as another server than the one listed.";
inline constexpr const char* kJoinNotRegistered = "That server is not registered with Quorvane.";
inline constexpr const char* kJoinTimedOut = "The server did not answer in time.";
inline constexpr const char* kJoinDeclined = "You chose not to download this server's packs.";
inline constexpr const char* kDisconnected = "Disconnected from the server.";

// One recording coming from the server in chunks, taken strictly in order.
struct ReplayDownload {
    static constexpr uint32_t kMaxTotal = 268435456;
    bool active = false;
    uint32_t match_id = 0;
    uint32_t total = 0;
    uint32_t received = 0;
    std::vector<uint8_t> bytes;
    bool complete = false;
    std::string error;

    void reset() { *this = ReplayDownload{}; }
};

struct TimedChatLine {
    proto::ChatLine line;
    double at = 0;  // session clock
};

// The kick vote as the banner shows it.
struct VoteView {
    bool shown = false;
    double set_at = 0;
    proto::VoteState state;
    std::string notice;  // said once by the App while the vote runs, then emptied
};

// An owned ware with a term: seconds left as the server counted them when the Inventory came.
using OwnedItem = proto::Inventory::Held;

class Session : public WebSession, public ServerList {
public:
    Session();
    ~Session() override;

    enum PollMode : uint8_t { PollChat = 0, PollMenu = 1, PollMatch = 2 };
    enum State : uint32_t { Idle = 0, Connecting = 1, Connected = 2, OnServer = 3, Failed = 4 };

    static constexpr size_t kMatchQueueMax = 4096;
    static constexpr size_t kChatLinesMax = 200;
    static constexpr double kJoinStepTimeout = 30;
    static constexpr double kPackStallLimit = 30;
    static constexpr double kReachQueryLife = 3;
    static constexpr double kRefreshGap = 1.25;

    // Sees every game message the session sends, before it goes (tests collect them).
    std::function<void(std::span<const uint8_t>)> send_observer;

    // --- web half's own ---
    // Lifetime: the web sign-in; a game server's disconnect keeps them.
    std::optional<JoinTarget> join_target;  // a join waiting for the player's yes
    std::optional<std::vector<StaffServer>> staff_servers;
    std::deque<ServiceResult> shop_results;
    std::deque<ServiceResult> staff_results;
    std::optional<StaffAccount> staff_account;
    std::optional<StaffRewards> staff_rewards;
    double staff_rewards_at = 0;
    // How the staff's saves of the rewards (web) and of the shop (game server) ended: each save
    // takes the next number; its answer records that number, whether it was taken and the words.
    struct SaveOutcome {
        uint32_t sent = 0;
        uint32_t answered = 0;
        bool ok = false;
        std::string text;
    };
    SaveOutcome rewards_save, shop_save;
    double ks_shop_asked_at = -1000;
    double refresh_sent_at = -1000;
    std::vector<std::string> blocked_packs;  // ids of packs the service has taken down
    uint8_t global_chat = 1;
    bool room_invites = true;
    // Social caches, replaced whole by each reply; empty until the first one.
    std::optional<std::vector<FriendEntry>> friends;
    std::optional<Inbox> inbox;
    std::optional<proto::ClanState> clan;
    // Clan writes sent and answered. A write's answer carries the state after it, so a read that
    // overlapped a write is not taken, whichever comes back last: it is asked again once no write
    // is out.
    struct ClanWrites {
        uint32_t sent = 0, answered = 0;
        bool read_again = false;
        bool out() const { return sent != answered; }
    } clan_writes;
    std::deque<ClanInvite> clan_invites;  // one per clan, newest last
    std::optional<std::vector<proto::ClanListing>> clan_list;
    std::optional<IdCard> id_card;
    // Rewards and the service's own shop.
    std::optional<RewardsState> rewards;
    double rewards_at = 0;
    std::optional<BoxResult> box_result;
    std::optional<ShopConfig> ks_shop;
    // Loadout requests still unanswered, and the last answer: empty when it was taken, else why
    // it was refused.
    uint32_t loadout_waiting = 0;
    std::string loadout_refusal;

    // --- game half: connection and join ---
    // Lifetime: one join, from the address given to the disconnect (the texts and events stay
    // until the App takes them).
    uint32_t state = Idle;
    uint8_t join_step = JoinNone;
    uint64_t listed_id = 0;  // 0 for a typed address
    std::string server_password;
    std::string server_address;  // "host:port" as given
    double connect_time = 0;
    double step_since = 0;  // session clock of the join's latest progress
    std::optional<proto::ServerInfo> server_info;
    eng::net::Client connection;

    // From Welcome.
    uint32_t own_id = 0;
    std::string server_name;
    std::string motd;
    bool joined_info = false;

    // Texts and one-shot events for the App.
    std::string join_error;
    std::string left_room_text;
    std::string disconnect_text;
    bool join_failed_event = false;
    bool entered_channel_event = false;
    bool entered_room_event = false;
    bool left_room_event = false;
    bool disconnected_event = false;

    // --- game half: what the joined server reported ---
    // Lifetime: the time on that server; drop_server_state clears them at the disconnect.
    std::optional<proto::Profile> profile;
    uint8_t staff_level = 0;
    std::optional<proto::ChannelList> channel_list;
    uint8_t channel = 0;
    std::string channel_name;
    std::map<uint16_t, proto::RoomSummary> rooms;
    std::map<uint32_t, proto::LobbyUser> soldiers;
    std::optional<proto::RoomState> room_state;
    std::optional<proto::MatchLoad> match_load;
    std::deque<std::vector<uint8_t>> match_queue;  // code first, arrival order
    std::optional<proto::MatchOver> match_over;
    std::deque<proto::RoomInvited> room_invitations;
    std::optional<ShopConfig> server_shop;
    std::optional<GamesConfig> games_state;
    bool games_may_edit = false;
    std::deque<ServiceOutcome> service_results;
    std::deque<CapsuleResult> capsule_results;
    std::deque<TimedChatLine> lobby_chat;
    std::deque<TimedChatLine> room_chat;
    // Grow whenever the channel's rooms or soldiers, or a chat history, change: pages keep what
    // they built from them until these move.
    uint32_t lobby_revision = 0;
    uint32_t chat_revision = 0;
    std::string whisper_from;  // the one "/r" answers
    std::vector<proto::ReplayEntry> replay_list;
    bool replay_list_received = false;
    ReplayDownload replay_download;
    std::optional<proto::StaffReportList> staff_reports;
    std::optional<proto::StaffAccountCard> staff_card;
    std::optional<proto::StaffRecordingList> staff_recordings;
    VoteView vote;

    // Inventory, as the last Inventory message gave it.
    bool inventory_received = false;
    std::vector<uint16_t> owned_weapons;
    std::vector<uint16_t> owned_forces;
    std::vector<OwnedItem> owned_parts;
    std::vector<OwnedItem> owned_sprays;
    std::vector<proto::Inventory::WeaponTerm> weapon_terms;
    std::vector<OwnedItem> force_terms;
    uint16_t spray = 0;
    uint32_t coins = 0;
    std::vector<proto::Inventory::Gift> gifts;
    std::array<uint16_t, 7> horror_items{};
    std::vector<OwnedItem> bags;
    std::vector<uint16_t> worn;
    double inventory_at = 0;        // session clock of its arrival (item effects)
    int64_t inventory_wall_at = 0;  // wall clock (seconds since 1970) of its arrival

    // --- game half: packs of the server being joined ---
    // Lifetime: the plan and manifest one join; the cache folder, its limits and the mount
    // callback are the App's, set once.
    struct PlannedPack {
        std::string id;
        std::string sha256;
        uint32_t size = 0;
        bool cached = false;
    };
    struct PackPlan {
        std::vector<PlannedPack> packs;
        uint64_t bytes_to_download = 0;
        uint64_t bytes_received = 0;
        bool asking = false;
        uint64_t next = 0;
        uint32_t requested_offset = 0;
        uint16_t queue_place = 0;
        int retries = 0;
        double last_activity = 0;
    };
    using PacksCallback = std::function<bool(const std::vector<std::filesystem::path>&,
                                             const eng::json::Value&, const std::string&,
                                             std::string*)>;
    std::filesystem::path cache_folder;
    uint64_t cache_limit = 536870912;
    uint64_t ask_threshold = 5242880;
    PacksCallback packs_callback;
    std::optional<PackPlan> pack_plan;
    eng::json::Value manifest;  // the parsed manifest, kept for the mount

    // --- operations: connection and join ---
    // Starts a join of "host[:port]"; false with state Failed and join_error set when it cannot.
    bool connect(std::string_view address, double now_s, uint64_t expected_id,
                 std::string_view password);
    // Leaves the server; never fails. Per-server state is dropped.
    void disconnect(std::string_view reason);
    void join_failed(std::string_view text);
    // The frame's pump: the web half, reach answers, transport events and dispatch, pack stall,
    // join time-outs, the profile refresh.
    void pump(double now_s);
    void flush(double now_s);
    // Handles one server message; a message that fails the acceptance rule or comes out of
    // state is dropped without a word.
    void dispatch(std::span<const uint8_t> message);
    int32_t ping_ms() const;
    bool game_connected() const override;

    // --- operations: packs ---
    void on_manifest_part(const proto::ManifestPart& part, double now_s);
    void check_manifest(double now_s);
    void accept_packs();
    void decline_packs();
    void on_content_chunk(const proto::ContentChunk& chunk, double now_s);
    void use_packs();
    void prune_pack_cache();

    // --- reach queries ---
    void query_servers(const ServerEntry& entry, double now_s);
    void query_all_servers(double now_s);

    // --- web half ---
    void ks_poll(double now_s);
    void set_social_settings(uint8_t presence, uint8_t messages_from);
    void set_room_invites(bool choice);
    void set_join_target(JoinTarget target);

    // --- web half: friends, mail, chat, invitations ---
    void request_friends();
    void request_mail();
    void friend_action(proto::FriendOp op, const std::string& code_name);
    void mail_action(proto::MailOp op, uint32_t id);
    void send_mail(const std::string& to, const std::string& text);
    void take_friends(const eng::json::Value& reply);
    void take_inbox(const eng::json::Value& reply);
    // Whispers and clan chat go through the service, every other scope to the game server.
    void chat(proto::ChatScope scope, const std::string& text, const std::string& to);
    void join_friend(const std::string& code_name);
    void room_invite(const std::string& code_name);
    // What waits for the player: friend requests (entries asking) and unread mail (system mail
    // too), each 0 while its list has not arrived; friends_waiting is the two together.
    int pending_friend_requests() const;
    int unread_mail() const;
    int friends_waiting() const;

    // --- web half: clans and ID cards ---
    void request_clan();
    void create_clan(const std::string& name, const std::string& text, const Emblem& mark);
    void set_clan_mark(const Emblem& mark);
    void leave_clan();
    void invite_to_clan(const std::string& code_name);
    void answer_clan_invite(const std::string& clan_name, bool accept);
    void kick_from_clan(const std::string& code_name);
    void clan_member_action(proto::ClanOp op, const std::string& code_name, const std::string& text);
    void browse_clans();
    void take_clan(const eng::json::Value& state);
    void request_id_card(const std::string& name);
    void set_card_message(const std::string& text);

    // --- web half: rewards ---
    void request_rewards();
    void claim_reward(proto::ClaimKind kind, uint8_t index);
    void open_box(uint8_t box);
    void staff_request_rewards();
    void staff_save_rewards(const RewardsConfig& config);
    void store_rewards(const eng::json::Value& reply);

    // --- web half: purchases and shop services ---
    void buy(ShopKind kind, uint16_t item, uint8_t option);
    void send_gift(ShopKind kind, uint16_t item, uint8_t option, const std::string& to);
    void repair_weapon(int16_t weapon);
    void sell_item(ShopKind kind, uint16_t item);
    void set_spray(uint16_t id);
    void buy_coins(uint32_t count);
    void shop_horror(uint8_t item, uint32_t count);
    void buy_crate(uint16_t days);
    void buy_bag(uint16_t id, uint32_t count);
    void open_gift(uint32_t id);
    void refresh_ks_shop();
    const std::vector<ShopConfig::Capsule>& bag_list() const;
    const ShopConfig::Capsule* find_bag(uint16_t id) const;
    std::vector<const ShopConfig::Capsule*> capsule_list() const;
    const ShopConfig::Capsule* find_capsule(uint16_t id) const;
    void turn_capsule(uint16_t id);
    void open_bag(uint16_t id);
    void equip_item(uint16_t part);
    void use_item(uint16_t item, uint8_t value, const std::string& text);
    void recharge_sp();
    void set_loadout(uint8_t force, const Loadout& weapons);

    // --- web half: global staff requests ---
    void global_staff_find(const std::string& q);
    void global_staff_action(const std::string& account, proto::StaffOp op, uint32_t seconds,
                             const std::string& reason, uint8_t role);
    void global_staff_edit(const std::string& account, proto::AccountField field, uint32_t value,
                           const std::string& text);
    void global_staff_reset_password(const std::string& account, const std::string& checked);
    void global_staff_servers();
    void global_staff_server(uint64_t server, const std::string& op, const std::string& reason,
                             uint32_t value);
    void global_staff_command(uint64_t server, const std::string& cmd, const std::string& text,
                              uint64_t account, uint16_t room);

    // --- lobby, room, chat, shop and staff sends ---
    void list_channels();
    void join_channel(uint8_t number);
    void leave_channel();
    void create_room(const RoomSettings& settings);
    void join_room(uint16_t room, std::string_view password, bool observe);
    void quick_join();
    void leave_room();
    void change_room(const RoomSettings& settings);
    void set_team(uint8_t side);
    void set_ready(bool ready);
    void kick_player(uint32_t user);
    void start_match();
    void load_done();
    void send_leave_match();
    // CannonUse (165): man, leave or fire a cannon, reliably or not.
    void send_cannon_use(const proto::CannonUse& use, bool reliable);
    // The join asks the player about the server's packs and waits for the answer.
    bool pack_offer_waiting() const { return pack_plan && pack_plan->asking; }
    // The join's step (JoinDownloading and JoinUsingPacks while packs come); JoinNone between joins.
    uint8_t join_phase() const { return join_step; }
    void send_chat(uint8_t scope, std::string_view to, std::string_view text);
    void report_player(uint32_t id, std::string_view name, uint8_t reason, std::string_view text);
    void call_vote(uint32_t id);
    void cast_vote(bool yes);
    void staff_list_reports(bool open_only);
    void staff_resolve_report(uint32_t report, uint8_t action);
    void staff_action(std::string_view target, uint8_t op, int32_t seconds, uint8_t role,
                      std::string_view reason);
    void staff_find_account(std::string_view text);
    void staff_edit_account(std::string_view target, uint8_t field, int32_t value,
                            std::string_view text);
    void staff_list_recordings();
    void staff_request_replay(uint32_t match);
    void send_chat_prefs(bool global, bool invites);
    void answer_room_invite(uint16_t room, bool accept);
    void request_shop();
    void request_recording_list();
    void request_recording(uint32_t match);
    void staff_save_shop(const ShopConfig& shop);
    void staff_edit_channel(uint8_t op, const proto::ChannelInfo& info);
    void staff_edit_motd(std::string_view text);
    void staff_edit_games(const GamesConfig& games);

    // --- queries ---
    void add_chat_line(const proto::ChatLine& line, double now_s);
    uint16_t allowed_modes() const;
    const proto::RoomState::Seat* my_seat() const;
    const ShopConfig& shop_config() const;
    bool owns_weapon(uint16_t number) const;
    bool owns_force(uint16_t number) const;
    const OwnedItem* owned_part(uint16_t number) const;
    bool is_worn(uint16_t number) const;
    // Condition 0..100 of an owned tradable weapon; 100 when it does not wear or is not owned.
    uint8_t weapon_wear(uint16_t number) const;
    // SP that mending the owned weapon to 100 costs; 0 when there is nothing to mend.
    uint32_t mend_price(uint16_t number) const;
    // SP paid for selling an owned ware back (a weapon at its condition); 0 when not owned.
    uint32_t sell_back_price(uint8_t kind, uint16_t number) const;
    // The owned worn parts of that force, in worn order.
    std::vector<uint16_t> worn_parts(uint8_t force) const;
    // An owned item with that effect (15 counts for 1..4) and no end or at least 1 s left at
    // that session clock.
    bool has_item_effect(uint8_t effect, double now_s) const;
    // Seconds left at that wall clock: all bits set for good, 0 when not owned or run out.
    uint32_t weapon_time_left(uint16_t number, int64_t wall_s) const;
    uint32_t force_time_left(uint16_t number, int64_t wall_s) const;
    uint32_t part_time_left(uint16_t number, int64_t wall_s) const;
    uint32_t item_time_left(uint16_t number, int64_t wall_s) const;

protected:
    void after_sign_in() override;
    void after_sign_out() override;
    void leave_game(std::string_view reason, const std::string* shown_text) override;
    std::optional<uint64_t> game_server_id() const override;

private:
    struct ReachQuery {
        uint64_t token = 0;
        eng::net::Address address;
        double sent_at = 0;
        uint64_t id = 0;
        std::string host;
        uint16_t port = 0;
    };

    void take_poll(const KsReply& reply);
    void take_poll_event(const std::string& kind, const eng::json::Value& data, double now_s);
    void drop_clan_invite(const std::string& clan_name);
    void file_clan_invite(ClanInvite invite);
    void clan_post(eng::json::Value body);
    // A notice of a 2xx action reply's "text": success when "ok", else a warning; none when empty.
    void notice_from_reply(const eng::json::Value& reply);
    void approve_then(const eng::json::Value& body, unsigned amount, uint8_t currency,
                      std::function<void(const std::string&)> approved,
                      std::function<void(std::string)> refused);
    void simple_service(proto::RequestOp op, const std::string& path, const eng::json::Value& body);
    void ask_ticket();
    bool transport_open() const;
    void send(const std::vector<uint8_t>& message);
    template <class T>
    void send_message(const T& message) {
        send(proto::encode(message));
    }
    void drop_server_state();
    void on_transport_event(eng::net::Event& event);
    // The server messages the session takes, each gated by the session states it is taken in
    // (a mask of `1 << State`).
    using Routes = proto::Routes<Session, uint8_t>;
    static const Routes& routes();
    void on_server_info(const proto::ServerInfo& info);
    void on_welcome(const proto::Welcome& welcome);
    void on_replay_chunk(const proto::ReplayChunk& chunk);
    void take_inventory(const proto::Inventory& inventory);
    void queue_match_message(std::span<const uint8_t> message);
    void request_next_pack();
    void check_pack_stall();
    void check_join_timeout();
    void pump_reach(double now_s);
    void ensure_reach_socket();
    void send_reach_query(const eng::net::Address& to, uint64_t id, const std::string& host, uint16_t port,
                          double now_s);
    bool open_connection(const eng::net::Address& to, double now_s);
    void pump_lookups(double now_s);

    std::vector<std::vector<uint8_t>> manifest_pieces_;
    std::vector<uint8_t> pack_buffer_;
    eng::net::UdpSocket reach_socket_;
    bool reach_library_ = false;
    std::vector<ReachQuery> reach_queries_;
    // Host names are looked up on a worker, so no frame waits on the resolver: the join's
    // server, and the servers a reach query goes to.
    struct NameLookup;
    static std::shared_ptr<NameLookup> start_lookup(std::string text, uint16_t default_port);
    std::shared_ptr<NameLookup> join_lookup_;
    struct ReachLookup {
        std::shared_ptr<NameLookup> lookup;
        uint64_t id = 0;
        std::string host;
        uint16_t port = 0;
    };
    std::vector<ReachLookup> reach_lookups_;
    std::vector<eng::net::Event> events_;
    uint64_t disconnects_ = 0;

    // Staff messages waiting for their answer, oldest first: the server answers each once and in
    // order (a find with a card or a result, the others with a result). A message of the day
    // becomes the Session's only when its answer says it was taken.
    struct StaffAsk {
        enum Kind : uint8_t { result, find, message_of_day } kind = result;
        std::string text;  // the message of the day, cleaned as the server cleans it
        double at = 0;
        uint32_t shop_save = 0;  // the shop save it answers, 0 for other asks
    };
    static constexpr size_t kStaffAsksMax = 64;
    static constexpr double kStaffAskLife = 60;
    std::deque<StaffAsk> staff_asks_;
    void expect_staff_answer(StaffAsk::Kind kind, std::string motd_text = {});
    void take_staff_answer(bool card, bool ok, const std::string& text = {});
    // A shop save whose answer can no longer come ends as not taken.
    void drop_staff_ask(const StaffAsk& ask);
};

// The banners of the running events with one, in list order, joined by five spaces; empty
// without a rewards state.
std::string running_event_banners(const Session& session);

}  // namespace lkv
