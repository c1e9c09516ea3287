/*
 * Takes a join through its ticket step: ask_ticket posts the server id, on_ticket_reply checks
 * that the answer still belongs to the current join, and make_join builds the message for the game
 * server. The caller owns the join step and the blocked pack list; on_ticket_reply changes them
 * through references.
 */
#include "Game/Client/Web/join_ticket.h"

#include "Engine/Core/strings.h"

namespace lkv {

eng::json::Value ticket_request_body(uint64_t server_id) {
    eng::json::Value body = eng::json::Value::object();
    body["server"] = server_id;
    return body;
}

void ask_ticket(WebSession& session, const std::optional<proto::ServerInfo>& server_info,
                std::function<void(uint64_t asked_id, const KsReply& reply)> handler) {
    if (!server_info) return;
    // Copied into the callback, so the reply is matched with the id asked for even if server_info
    // has changed by then.
    const uint64_t id = server_info->server_id;
    session.ks_post(kTicketPath, ticket_request_body(id),
                    [id, handler = std::move(handler)](const KsReply& reply) {
                        if (handler) handler(id, reply);
                    });
}

proto::Join make_join(std::string_view ticket, std::string_view password) {
    proto::Join join;
    join.ticket = std::string(ticket.substr(0, proto::Join::kTicket));
    join.password = std::string(password.substr(0, proto::Join::kPassword));
    return join;
}

TicketOutcome on_ticket_reply(const KsReply& reply, uint64_t asked_id, uint8_t& join_step,
                              const std::optional<proto::ServerInfo>& server_info,
                              std::string_view server_password,
                              std::vector<std::string>& blocked_packs) {
    TicketOutcome out;
    if (join_step != 2 || !server_info || server_info->server_id != asked_id) return out;
    if (!reply.ok()) {
        out.step = TicketOutcome::failed;
        out.failure = reply.failure_text();
        return out;
    }
    const eng::json::Value& packs = reply.json.get("blocked_packs");
    blocked_packs.clear();
    // The is_array test keeps a value of another type from being read as a list: "no" leaves
    // blocked_packs empty.
    for (size_t i = 0; i < packs.size() && packs.is_array(); ++i)
        blocked_packs.push_back(eng::to_lower(packs.at(i).as_string()));
    join_step = 3;
    out.step = TicketOutcome::join;
    out.message = make_join(reply.json.get("ticket").as_string(), server_password);
    return out;
}

}  // namespace lkv
