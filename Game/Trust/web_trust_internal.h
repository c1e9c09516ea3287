#pragma once
// Steps of the web-trust code that tests and the link reach, but callers do not need.
#include <string>
#include <string_view>

#include "Engine/Core/json.h"
#include "Game/Trust/web_trust.h"

namespace lkv {

// The five lines a server request signs: method, path, time, nonce and the lower-hex SHA-256 of
// the body, joined by single line feeds with none after the last.
std::string canonical_request_text(std::string_view method, std::string_view path,
                                   std::string_view time, std::string_view nonce,
                                   std::string_view body);
// Fills the ticket's fields from a parsed payload by the reading rules of the ticket.
void read_ticket_fields(const eng::json::Value& payload, Ticket& out);

}  // namespace lkv
