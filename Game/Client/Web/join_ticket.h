#pragma once
// The join's ticket: asked of the web service once the server's ServerInfo was accepted, and
// handed to the game server in Join together with the server password.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/json.h"
#include "Game/Client/Web/kesl_client.h"
#include "Game/Client/Web/web_session.h"
#include "Game/Proto/join.h"

namespace lkv {

inline constexpr const char* kTicketPath = "/v1/ticket";

// {"server": id}.
eng::json::Value ticket_request_body(uint64_t server_id);

// Posts the ticket request for the server in server_info (nothing when there is none); the
// handler gets the id asked for with the reply, behind the session's sign-in guard.
void ask_ticket(WebSession& session, const std::optional<proto::ServerInfo>& server_info,
                std::function<void(uint64_t asked_id, const KsReply& reply)> handler);

// Join with the ticket and the password cut to what the message carries.
proto::Join make_join(std::string_view ticket, std::string_view password);

// What the ticket reply means for the join it was asked for.
struct TicketOutcome {
    enum Step { ignored, join, failed };
    Step step = ignored;
    proto::Join message;  // to send when step is join
    std::string failure;  // the text that ends the join when step is failed
};

// The ticket reply handler. A reply for a join that ended or moved on (join step not 2, no
// ServerInfo, another server id) changes nothing. A 2xx reply replaces blocked_packs (lowered),
// sets join step 3 and gives the Join to send; any other reply gives the failure text and leaves
// blocked_packs as they were.
TicketOutcome on_ticket_reply(const KsReply& reply, uint64_t asked_id, uint8_t& join_step,
                              const std::optional<proto::ServerInfo>& server_info,
                              std::string_view server_password,
                              std::vector<std::string>& blocked_packs);

}  // namespace lkv
