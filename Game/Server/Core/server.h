#pragma once
// The game server: one object owning all server state, ticked 120 times a second on its own
// thread (or by a test on a made-up clock). Only `running`, the hand-over queues and the map
// cache's own lock are shared with other threads.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Engine/Core/json.h"
#include "Engine/Net/host.h"
#include "Game/Proto/invite.h"
#include "Game/Proto/join.h"
#include "Game/Proto/lobby.h"
#include "Game/Proto/pack_transfer.h"
#include "Game/Proto/routes.h"
#include "Game/Proto/shop.h"
#include "Game/Proto/staff.h"
#include "Game/Rules/channels.h"
#include "Game/Rules/notices.h"
#include "Game/Rules/pack_registry.h"
#include "Game/Rules/room_settings.h"
#include "Game/Rules/sides.h"
#include "Game/Server/Core/Link/server_web.h"
#include "Game/Server/Core/accounts.h"
#include "Game/Server/Core/query_answer.h"
#include "Game/Server/Core/server_packs.h"
#include "Game/Server/Core/tick_meter.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/Match/match_host.h"
#include "Game/Server/Web/kesl_link.h"
#include "Game/Server/Web/used_tickets.h"
#include "Game/Server/World/map_cache.h"
#include "Game/Trust/web_trust.h"

namespace lkv {
class RecordingWriter;
}
namespace lkv::proto {
struct LobbyUser;
struct RoomSummary;
}  // namespace lkv::proto

namespace lkvs {

namespace testing {
class ServerTestAccess;
}
enum class StaffDo : uint8_t;

using Identity = lkv::ServerKey;
using lkv::ui::Toast;
using enum lkv::SeatState;
using enum lkv::RoomState;

// The product's display name, as the window title shows it.
inline constexpr const char* kProductName = "Quorvane";
// "Welcome to " and the product name: spelled out, as a std::string sum in the options' default
// set g++ 12 warning (-Warray-bounds, wrongly) in every file that builds ServerOptions.
inline constexpr const char* kDefaultMotd = "Welcome to Quorvane!";
inline constexpr const char* kDefaultServiceAddress = "https://api.quorvane.net/";
inline constexpr uint16_t kDefaultPort = lkv::proto::kGamePort;

std::filesystem::path make_path(const char* narrow);

// The match's options (server id, identity, name, no_progress, the anticheat's limits) come first.
struct ServerOptions : MatchOptions {
    ServerOptions() { name = kProductName; }

    std::string service_address = kDefaultServiceAddress;
    bool identity_required = true;
    std::string motd = kDefaultMotd;
    std::function<void(const std::string&)> on_motd_changed;
    std::string region;
    bool listed = true;
    bool test_run = false;
    std::string bind_address;
    uint16_t port = kDefaultPort;
    std::string public_address;
    uint16_t public_port = 0;
    int32_t slots = 512;
    int32_t extra_connections = 4;
    int32_t min_rank = 0;
    int32_t max_rank = 74;
    float min_kd = 0;
    std::string password;
    std::filesystem::path accounts_dir = "accounts";
    std::filesystem::path staff_file = "staff.cfg";
    std::filesystem::path channels_file = "channels.cfg";
    std::filesystem::path shop_file;
    uint32_t pack_flags = 0;
    std::filesystem::path packs_dir;
    uint32_t pack_upload_kbps = 4000;
    uint32_t pack_upload_peers = 4;
    std::filesystem::path recordings_dir = "recordings";
    int32_t recordings_days = 7;
    std::filesystem::path client_data;
    bool client_data_required = false;
    int32_t clan_members = 3;
    float ready_wait = 30;
    double heartbeat_period = 30;
    double reach_check_period = 60;

    // For tests and the simulator.
    std::function<int64_t()> wall_clock;  // empty = the system clock (seconds since 1970)
    uint64_t seed = 0;                    // 0 = the random device
    bool unbound = false;                 // no socket: datagrams through Server::take_datagram
};

struct Peer {
    enum State : uint8_t { connected = 0, greeted = 1, signing_in = 2, loading = 4, joined = 5 };
    struct ReplaySend;  // the recordings side defines it

    // First, together: what the walks over every peer (a broadcast to a channel, the presence
    // post) read of each, all in the cache line they reach the peer by.
    uint32_t id = 0;
    State state = connected;
    uint8_t channel = 0;
    uint16_t room = 0;
    Soldier* soldier = nullptr;
    // Its connection is gone and its leave waits its turn: nothing more is sent to it.
    bool connection_ended = false;
    bool presence_sent = false;
    uint8_t platform = 0;
    uint32_t hello_word1 = 0, hello_word2 = 0;
    lkv::Ticket ticket;
    double last_chat = -1000;
    int32_t chat_streak = 0;
    eng::net::Address address;
    double connected_at = 0;
    double last_vote_call = -1000;
    bool global_chat_on = true;
    bool takes_invitations = true;
    double last_invitation = -1000;
    double last_global_line = -1000;
    double refresh_at = -1000;
    std::string presence_where;  // the where text last posted for this peer
    std::optional<PackSend> pack_send;
    uint32_t latest_match = 0;
    std::shared_ptr<ReplaySend> replay_send;

    bool transfer_active() const { return pack_send.has_value(); }
};

struct Vote {
    uint32_t target = 0;
    uint32_t caller = 0;
    uint8_t side = 2;  // 0 red, 1 blue, 2 everyone
    std::set<uint32_t> yes;
    std::set<uint32_t> no;
    double deadline = 0;
};

struct RoomInvitation {
    double expiry = 0;  // server clock
    std::string inviter;
};

// Its match sees the id, settings, state and seats.
struct Room : MatchRoom {
    uint8_t channel = 0;
    uint32_t host = 0;
    std::unique_ptr<Match> match;
    double ready_since = 0;
    uint32_t ready_host = 0;
    bool ready_warned = false;
    std::optional<Vote> vote;
    std::map<uint64_t, double> timed_removals;
    std::map<uint64_t, RoomInvitation> invitations;
    bool closing = false;

    Room();
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    // Gives the seat that team and its lowest free slot; false (seat unchanged) when none is free.
    bool set_team(Seat& seat, uint8_t team);
};

class Server final : public MatchHost {
public:
    // What a client message needs of its sender: the one peer state it is taken in (`joined`
    // wants a soldier too), or any state.
    struct Gate {
        Peer::State state = Peer::joined;
        bool any_state = false;
    };
    using Routes = lkv::proto::Routes<Server, Gate, Peer&>;
    using SendObserver = std::function<void(uint32_t peer, std::span<const uint8_t>, bool reliable)>;

    static constexpr double kTickRate = 120;
    static constexpr double kJoinLimit = 300;
    // Joins whose tickets one tick checks; later ones wait for the next ticks in arrival order, so
    // a crowd arriving at once cannot stall the tick.
    static constexpr int kJoinChecksPerTick = 16;
    // Leaves one tick handles; the rest wait for the next ticks in the order their connections
    // ended, so a crowd dropping at once cannot stall the tick either.
    static constexpr size_t kLeavesPerTick = 32;
    static constexpr double kUpkeepPeriod = 20;

    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Lifecycle. start alone lets a test tick by hand; run also starts the server thread.
    bool start(const ServerOptions& options, std::string* error);
    bool run(const ServerOptions& options, std::string* error);
    void stop();
    // The files that change during play (accounts, staff, reports, the sales journal, report
    // files) are written by tasks of their own from now on; run does it for its thread.
    void keep_files_in_background();
    bool running() const { return running_.load(); }
    uint16_t port() const { return port_; }
    // Whether the account store's save at the last stop wrote everything.
    bool saved_at_stop() const { return saved_at_stop_; }
    void set_fixed_roll(int32_t n) { fixed_roll_.store(n); }
    int32_t fixed_roll() const { return fixed_roll_.load(); }

    // Other threads (the tour driver): applied by the next tick. A firing line-up has the peer's
    // enemies in the row shoot at him; the match end ends his room's match as its clock would.
    void queue_bot_lineup(uint32_t peer, float cm, bool firing = false);
    void queue_bot_flag(uint32_t peer, uint8_t flag);
    void queue_match_end(uint32_t peer);

    // One step; `now` is the server clock in seconds. A message from a peer, and a peer gone.
    void tick(double now);
    void dispatch(uint32_t peer, std::span<const uint8_t> message, double now);
    // reason: the transport's, when it ended the connection ("" when the peer said goodbye).
    void on_leave(uint32_t peer, std::string_view reason = {});
    void queue_leave(uint32_t peer, std::string reason);
    void take_leaves();

    // --- sending ---
    void send_to(uint32_t peer, std::vector<uint8_t> message, bool reliable = true) override;
    void notify(uint32_t peer, Toast kind, std::string_view text) override;
    void notify_staff(std::string_view text) override;
    size_t pending_reliable(uint32_t peer) const;
    void set_send_observer(SendObserver observer) { send_observer_ = std::move(observer); }
    // Without a socket (`unbound`): datagrams handed in here are read by the next tick, and what
    // the transport sends goes to the sink (set before start).
    void set_unbound_sink(eng::net::Host::Sink sink) { unbound_sink_ = std::move(sink); }
    void take_datagram(const eng::net::Address& from, std::span<const uint8_t> datagram);
    // The raw-datagram hook of the transport.
    void answer_query(const eng::net::Address& from, std::span<const uint8_t> datagram);

    // --- what the server's matches ask of it (match_host.h) ---
    double now() const override { return now_; }
    int64_t wall_now() const override;
    int64_t service_time() const override { return wall_now() + service_offset_; }
    uint32_t next_match_id() override { return next_match_id_++; }
    uint32_t draw_seed() override;
    Soldier* soldier_of(uint32_t peer) override;
    const Soldier* find_account(uint64_t account) override { return accounts_.find(account); }
    void set_latest_match(uint32_t peer, uint32_t match) override;
    void add_report(const Soldier& target, std::string note, uint32_t match, uint64_t time) override;
    const std::string& manifest_id() const override { return packs_.manifest_id(); }
    std::vector<std::string> pack_ids() const override { return packs_.pack_ids(); }
    void post_match_report(uint64_t key, const eng::json::Value& report, uint32_t match,
                           std::map<uint64_t, uint32_t> roster) override;
    uint16_t xp_pct() const override { return xp_pct_; }
    uint16_t sp_pct() const override { return sp_pct_; }
    bool recordings_in_background() const override {
        return running() || options_.recordings_in_background;
    }
    const ServerOptions& options() const override { return options_; }
    // Match recordings: "<recordings_dir>/<match>.replay", empty when the server keeps none.
    std::filesystem::path recording_path(uint32_t match) const override;
    // The index entry now; the ".info" file through the recording's writer when one is given,
    // so that the tick never waits for the disk.
    void write_recording_info(const RecordingInfo& info, lkv::RecordingWriter* writer = nullptr) override;

    // --- what others read; each is changed by the server's own parts only ---
    const AccountStore& accounts() const { return accounts_; }
    const ServerPacks& packs() const { return packs_; }
    // The server's own pack content, bound to whichever thread ticks it.
    const lkv::pack::Registry& pack_registry() const { return pack_registry_; }
    const ServerWeb& web() const { return web_; }
    const std::unordered_map<uint32_t, Peer>& peers() const { return peers_; }
    uint32_t joined_players() const;
    Room* find_room(uint16_t id);
    // The server thread's ticks since the last reset: how many, their total and longest time, by
    // the clock and by the thread's CPU time (which a busy machine's waits do not inflate).
    struct TickStats {
        uint64_t ticks = 0;
        double busy = 0;
        double longest = 0;
        double busy_cpu = 0;
        double longest_cpu = 0;
        double p99_cpu = 0;  // to the histogram's 25 µs step
    };
    TickStats tick_stats() const;
    // The same ticks with each part's figures and the heaviest 1 %.
    TickMeter::Summary tick_summary() const;
    void reset_tick_stats();
    // One tick as the server thread runs it: timed, by the clock and the thread's CPU, into the
    // tick statistics. Returns its CPU time. For owners that tick the server themselves.
    double measured_tick(double now);

    // --- tests, benches and the simulator ---
    // The web service's requests answered in-process.
    void set_web_responder(KeslLink::Responder responder) { link_.set_responder(std::move(responder)); }
    // A map built by the caller, played under that name (null: a name that cannot be built).
    void insert_map(std::string name, std::shared_ptr<const ServerMap> map) {
        maps_.insert(std::move(name), std::move(map));
    }
    // A seatless room kept while it has a match.
    Room* open_room(uint8_t channel, const lkv::RoomSettings& settings);

private:
    // Tests set up what a running server's own parts would have changed.
    friend class testing::ServerTestAccess;
    // The pack transfers' pacing walks the peers that are sending.
    friend class ServerPacks;

    // --- the server's own parts (Game/Server/Core) ---

    // Look-ups, state and steps the tests reach as well (through testing::ServerTestAccess).
    Peer* find_peer(uint32_t id);
    const Peer* find_peer(uint32_t id) const;
    const std::map<uint16_t, std::unique_ptr<Room>>& rooms() const { return rooms_; }
    const std::vector<lkv::ChannelInfo>& channels() const { return channels_; }
    uint32_t channel_revision() const { return channel_revision_; }
    const lkv::GamesConfig& games() const { return games_; }
    const UsedTickets& used_tickets() const { return used_tickets_; }
    const std::map<uint32_t, RecordingInfo>& recordings() const { return recordings_; }
    const eng::net::Host& host() const { return host_; }
    const std::vector<ReachProbe>& reach_probes() const { return reach_probes_; }
    bool link_set_up() const { return link_ready_; }
    int32_t tier() const { return tier_; }
    bool join_room(Peer& peer, Room& room, bool observer, std::string* reason);
    void leave_room(Peer& peer, std::string_view reason);
    void heartbeat(bool now);
    void on_heartbeat(const KeslReply& reply, uint64_t log_end, uint64_t done_end);
    // The service's answer to a match report: rewards by account, for the players of the roster.
    void on_report_reply(uint32_t match, const std::map<uint64_t, uint32_t>& roster, const KeslReply& reply);
    void prune_recordings();
    void apply_service_shop();
    bool send_replay(Peer& peer, uint32_t match, std::string* why);
    std::string presence_text(const Peer& peer);
    lkv::proto::StaffAccountCard account_card(Soldier& soldier);
    void log_staff_action(const Soldier& actor, const Soldier* target, std::string_view action,
                          std::string_view why, std::string_view detail);
    const eng::json::Value& staff_log() const { return staff_log_; }
    // The sequence number the next staff log entry gets; entries before `through` were taken by the
    // web service (a heartbeat reply confirmed them) and leave the log.
    uint64_t staff_log_end() const { return staff_log_base_ + staff_log_.size(); }
    void confirm_staff_log(uint64_t through);

    // Sending.
    // Refused with the reason, flushed, then disconnected; the record goes at the next tick.
    void drop_peer(uint32_t peer, std::string_view reason);
    // Disconnects without a Refused (the caller told the peer already).
    void end_connection(uint32_t peer, const std::string& reason);

    // Join path.
    void answer_hello(Peer& peer);
    void ticket_login(Peer& peer, const lkv::proto::Join& join);
    std::string check_entry_rules(const Soldier& soldier) const;
    void admit(Peer& peer);
    void on_ready(Peer& peer, const lkv::proto::Ready& ready);
    void on_joined(Peer& peer);
    // The web service's profile for a peer; `join` decides admission by the reply.
    void fetch_profile(uint32_t peer, uint64_t account, bool join);
    void take_profile_reply(uint32_t peer, uint64_t account, bool join, const KeslReply& reply);
    void on_refresh(Peer& peer, uint32_t revision);
    void set_loadout(Peer& peer, const lkv::proto::SetLoadout& message);
    void equip(Peer& peer, const lkv::proto::Equip& message);

    // What the joined sequence and the lobby send.
    void send_profile(Peer& peer);
    void send_inventory(Peer& peer);
    void send_channel_list(Peer& peer);
    void send_shop_state(Peer& peer);
    void leave_channel(Peer& peer);
    void announce_lobby_user(Peer& peer);
    void send_room_state(Room& room);
    void after_match(Room& room);
    void follow_friend(Peer& peer);

    // Lobby and rooms.
    void join_channel(Peer& peer, uint8_t number);
    void send_lobby_state(Peer& peer);
    void send_room_summary(Room& room);
    lkv::proto::LobbyUser lobby_user_of(const Peer& peer) const;
    lkv::proto::RoomSummary room_summary_of(const Room& room) const;
    Room* create_room(Peer& peer, const lkv::RoomSettings& settings);
    void hand_clan_sides(Room& room);
    void start_match(Room& room, std::string map_id);
    // Removes a room and tells its channel.
    void destroy_room(uint16_t id);

    // Web link upkeep: heartbeat and service commands, presence, reach checks (Link/).
    void run_service_command(const eng::json::Value& command, eng::json::Value& result);
    void post_presence();
    void post_gone_presence();
    void presence_all_gone();
    void reach_checks();
    void take_reach_jobs(const KeslReply& reply);
    // Recordings (Recordings/).
    void load_recordings();
    void pace_replay_sends();
    void report_done(uint32_t match);
    void list_player_recordings(Peer& peer);
    void request_recording(Peer& peer, uint32_t match);
    // The server's shop and its counter (Shop/).
    void load_shop();
    bool save_shop();
    void shop_request(Peer& peer, const lkv::proto::Request& request);
    void buy(Peer& peer, const lkv::proto::Buy& message);
    void send_gift(Peer& peer, const lkv::proto::SendGift& message);
    void custom_capsule(Peer& peer, const lkv::proto::Request& request);
    void custom_sell(Peer& peer, const lkv::proto::Request& request);
    void staff_shop_save(Peer& peer, lkv::ShopConfig shop);
    void send_shop_result(uint32_t peer, bool ok, std::string_view text);
    // The service's fresh account state ("me") onto the loaded soldier, re-sent to his player.
    void apply_profile_update(uint64_t account, const eng::json::Value& me);
    // Resends up to a few unsettled sales a minute of the server clock `now`.
    void retry_sales(double now);
    void room_timers();
    void ready_timer();

    // Chat, invitations, votes and staff (chat.cpp, invitations.cpp, votes.cpp, staff.cpp,
    // staff_edits.cpp).
    void chat(Peer& peer, const lkv::proto::Chat& message, double clock);
    void global_chat(Peer& peer, lkv::proto::ChatLine line, double clock);
    void social(Peer& peer, const lkv::proto::ChatPrefs& prefs);
    void social(Peer& peer, const lkv::proto::RoomInvite& message);
    void social(Peer& peer, const lkv::proto::RoomInviteAnswer& message);
    void invite(Peer& peer, std::string_view code_name);
    void answer_invite(Peer& peer, uint16_t room, bool accept);
    void send_room_invited(uint32_t peer, const Room& room, const RoomInvitation& invitation, bool reliable);
    void call_vote(Peer& peer, uint32_t target);
    void cast_vote(Peer& peer, bool yes);
    void end_vote(Room& room, bool timed_out);
    void send_vote_state(Room& room, std::string_view result);
    // A room's unanswered invitations and its vote's deadline, every tick (from room_timers);
    // true when a vote ended, which may have removed the room.
    bool social_timers(Room& room);
    // Messages 35 to 44, one each; the votes pass through on their way.
    void staff_command(Peer& peer, const lkv::proto::ReportPlayer& m);
    void staff_command(Peer& peer, const lkv::proto::CallVote& m);
    void staff_command(Peer& peer, const lkv::proto::CastVote& m);
    void staff_command(Peer& peer, const lkv::proto::StaffListReports& m);
    void staff_command(Peer& peer, const lkv::proto::StaffResolveReport& m);
    void staff_command(Peer& peer, const lkv::proto::StaffAction& m);
    void staff_command(Peer& peer, const lkv::proto::StaffFindAccount& m);
    void staff_command(Peer& peer, const lkv::proto::StaffEditAccount& m);
    void staff_command(Peer& peer, const lkv::proto::StaffListRecordings& m);
    void staff_command(Peer& peer, const lkv::proto::StaffRequestReplay& m);
    void staff_reply(uint32_t peer, bool ok, std::string_view text);
    // Whether the peer may do it; a refusal the rules tell is sent him.
    bool staff_may(const Peer& peer, StaffDo action, const Soldier* target);
    uint32_t report_match(const Peer& reporter, const Soldier& target);
    void edit_channels(Peer& peer, const lkv::proto::ChannelEdit& edit);
    void edit_games(Peer& peer, const lkv::proto::GamesEdit& edit);
    void edit_motd(Peer& peer, const lkv::proto::MotdEdit& edit);
    static bool claims_official(std::string_view text);
    // Raises the revision, rewrites the channel file and sends everyone the list; returns the
    // editor's text: done_text, or why the change is live but not saved.
    std::string channels_changed(std::string_view done_text);
    // The recordings side: the staff list (StaffRecordingList), sending one, and whether a kept
    // recording lists an account.
    void list_recordings(Peer& peer);
    bool recording_lists(uint32_t match, uint64_t account) const;

    // Look-ups.
    Peer* find_peer_by_soldier(const Soldier* soldier);
    lkv::ChannelInfo* find_channel(uint8_t number);
    bool is_staff(const Soldier& soldier) const { return soldier.server_role != RolePlayer || soldier.global_role != GlobalNone; }
    // Whether a joined peer holds the account: the tie-break of AccountStore look-ups by name.
    bool account_joined(uint64_t account) const;
    AccountStore::JoinedTest joined_test() const {
        return [this](uint64_t account) { return account_joined(account); };
    }

    // Read by the server's own parts.
    const KeslLink& link() const { return link_; }
    // The map a starting room's match plays, drawn from the room's choice, the modes and maps on
    // and its channel's list; empty when no map can host its mode.
    std::string pick_map(const Room& room);
    bool stopping() const { return stopping_; }

    // The room messages' handlers (rooms.cpp).
    struct RoomHandlers;

    // Its matches' map cache: a match asks it for its map (starting a build), so only the match
    // host interface reaches it.
    MapCache& maps() override { return maps_; }

    void run_thread();
    void install_routes();
    void install_lobby_routes();
    void install_social_routes();
    void install_staff_routes();
    void install_shop_routes();
    void confirm_done(uint64_t through);
    void remember_command(int64_t id, std::string result);
    void take_ks_shop(const KeslReply& reply, uint32_t rev);
    bool joinable(const Peer& peer);
    void take_reward(const eng::json::Value& entry, const std::map<uint64_t, uint32_t>& roster,
                     lkv::proto::MatchRewards& rewards);
    void send_shop_to_everyone();
    Soldier* account_for_sale(uint64_t account);
    std::filesystem::path sale_file(const std::string& request) const;
    std::string sale_text(const PendingSale& sale) const;
    bool write_sale(const PendingSale& sale);
    void sale_written(const std::string& request, bool ok);
    void start_sale(PendingSale sale);
    void post_sale(const std::string& request, bool resend);
    void load_sales();
    // Forgets the sale; its journal entry goes once the holder's account file (0: none) keeps it.
    void settle_sale(const std::string& request, uint64_t holder = 0);
    void take_sale_reply(const std::string& request, bool resend, const KeslReply& reply);
    void send_sale_result(uint32_t peer, const PendingSale& sale, bool ok, std::string_view text);
    void tell_settled(const PendingSale& sale, Peer* peer, bool ok, const std::string& text);
    std::string apply_purchase(const PendingSale& sale, const KeslReply& reply);
    std::string apply_gift(const PendingSale& sale, const KeslReply& reply);
    std::string apply_capsule(const PendingSale& sale, const KeslReply& reply, Peer* peer);
    std::string apply_sell_back(const PendingSale& sale, const KeslReply& reply);
    void handle_hello(Peer& peer, const lkv::proto::Hello& hello);
    // Join path pacing (join.cpp).
    void take_join(Peer& peer, lkv::proto::Join join);
    void take_waiting_joins();
    bool join_waiting(uint32_t peer) const;
    void upkeep();
    void shut_down_files();

    ServerOptions options_;
    lkv::pack::Registry pack_registry_;
    eng::net::Host host_;
    AccountStore accounts_;
    KeslLink link_;
    bool link_ready_ = false;
    ServerPacks packs_;
    MapCache maps_;
    UsedTickets used_tickets_;
    uint32_t channel_revision_ = 1;
    lkv::GamesConfig games_;
    std::vector<lkv::ChannelInfo> channels_;
    std::unordered_map<uint32_t, Peer> peers_;
    // Before the rooms: a match that goes with its room still describes its recording.
    std::map<uint32_t, RecordingInfo> recordings_;
    std::map<uint16_t, std::unique_ptr<Room>> rooms_;
    std::vector<ReachProbe> reach_probes_;
    ServerWeb web_;
    // With keep_files_in_background, the server's own files that change during play and have no
    // task of their own: the sales journal, a recording's notes once its report is settled.
    std::unique_ptr<eng::fs::FileTask> files_;
    QueryAnswerer queries_;
    eng::json::Value staff_log_ = eng::json::Value::array();
    uint64_t staff_log_base_ = 0;
    std::mt19937 random_;
    Routes routes_;
    SendObserver send_observer_;
    std::vector<eng::net::Event> events_;
    eng::net::Host::Sink unbound_sink_;
    std::vector<std::pair<eng::net::Address, std::vector<uint8_t>>> inbox_;
    // Peers being disconnected: nothing more is taken from them.
    std::set<uint32_t> dropping_;
    // Dropped peers the transport does not know (made by dispatch alone): removed next tick.
    std::vector<uint32_t> orphans_;
    // Peers whose connection ended, waiting for their leave to be handled.
    struct Leaving {
        uint32_t peer = 0;
        std::string reason;
    };
    std::deque<Leaving> leaving_;
    // Peers with a recording on its way to them, in the order their sends began.
    std::vector<uint32_t> replay_senders_;
    // Joins over the tick's budget of ticket checks, first come first served.
    struct WaitingJoin {
        uint32_t peer = 0;
        lkv::proto::Join join;
    };
    std::deque<WaitingJoin> waiting_joins_;
    int join_checks_left_ = kJoinChecksPerTick;

    // Event multipliers and listing tier from the heartbeat reply.
    uint16_t sp_pct_ = 100, xp_pct_ = 100;
    int32_t tier_ = 0;
    double last_heartbeat_ = -1000;
    double last_reach_check_ = -1000;

    double now_ = 0;
    // No peer outside the lobby can have waited past kJoinLimit before this time (a little early:
    // the walk's own test decides). A peer's state leaving joined sets it back to the start.
    double late_check_at_ = 0;
    static constexpr double kLateCheckEarly = 1e-6;
    double started_at_ = 0;
    double last_save_ = 0;
    int64_t service_offset_ = 0;
    uint32_t next_match_id_ = 1;
    uint16_t port_ = 0;
    bool started_ = false;
    bool stopping_ = false;
    bool saved_at_stop_ = false;
    std::atomic<int32_t> fixed_roll_{-1};

    std::atomic<bool> running_{false};
    // The server thread's ticks since reset_tick_stats, read by other threads.
    mutable std::mutex stats_mutex_;
    TickMeter tick_meter_;
    // The last tick's parts, by the clock.
    TickMeter::Parts tick_parts_{};
    std::thread thread_;
    std::mutex handover_mutex_;
    struct LineUp {
        uint32_t peer = 0;
        float cm = 0;
        bool firing = false;
    };
    std::vector<LineUp> lineup_requests_;
    std::vector<std::pair<uint32_t, uint8_t>> flag_requests_;
    std::vector<uint32_t> end_requests_;
};

}  // namespace lkvs
