#pragma once
// The client's session as far as the web service goes: the web half (account, status, sign-in)
// plus the event poll, the privacy choices, the server list and the caches and outcome rows the
// web calls fill.
// Everything runs on the main thread; reply handlers run inside the web client's pump.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Core/json.h"
#include "Game/Client/Web/server_list.h"
#include "Game/Client/Web/web_rows.h"
#include "Game/Client/Web/web_session.h"

namespace lkv {

// The server list (servers, servers_loading, servers_error, servers_asked_at, request_servers,
// query_all_servers) is the session's own; its load runs on the session's web client.
class Session : public WebSession, public ServerList {
public:
    Session() : ServerList(static_cast<WebSession&>(*this)) {}

    enum PollMode : uint8_t { PollChat = 0, PollMenu = 1, PollMatch = 2 };

    std::optional<JoinTarget> join_target;  // a join waiting for the player's yes
    std::optional<std::vector<StaffServer>> staff_servers;
    std::deque<ServiceResult> shop_results;
    std::deque<ServiceResult> staff_results;
    std::optional<StaffAccount> staff_account;
    std::optional<StaffRewards> staff_rewards;
    double staff_rewards_at = 0;
    double ks_shop_asked_at = -1000;
    double refresh_sent_at = -1000;
    std::vector<std::string> blocked_packs;  // ids of packs the service has taken down
    uint8_t global_chat = 1;
    bool room_invites = true;

    // The web part of the per-frame pump: keeps the clock, delivers replies, polls when due.
    void pump(double now_s);
    // Sends the next poll when one is due at that session clock.
    void ks_poll(double now_s);
    // The privacy choices, taken at once and pushed to the service.
    void set_social_settings(uint8_t presence, uint8_t messages_from);
    // The room-invitation choice; pushed to the service only when signed in and it changed.
    void set_room_invites(bool choice);
    // Offers a join to the player, replacing one that was waiting.
    void set_join_target(JoinTarget target);

protected:
    void after_sign_out() override;

private:
    void take_poll(const KsReply& reply);
    void take_poll_event(const std::string& kind, const eng::json::Value& data, double now_s);
};

}  // namespace lkv
