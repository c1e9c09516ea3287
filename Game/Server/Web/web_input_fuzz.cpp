// libFuzzer target: player tickets, signed-body signatures and service answers. Any bytes give one
// of the ticket's five texts (or a ticket) and a reply of a known class; nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Game/Server/Web/kesl_link.h"
#include "Game/Server/Web/used_tickets.h"
#include "Game/Trust/web_trust.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    lkv::Ticket ticket;
    std::string error;
    if (!lkv::Ticket::parse(text, ticket, &error)) {
        check(error == "not a ticket" || error == "a ticket signed with a key this build does not know" ||
              error == "a ticket whose signature does not check out" ||
              error == "a ticket this build cannot read" || error == "a ticket with parts missing");
    }
    lkvs::UsedTickets used;
    (void)lkvs::check_join_ticket(text, 1, 1700000000, used, ticket, &error);
    (void)lkv::verify_signed_body(text, text);
    (void)lkv::is_loopback_url(text);
    (void)lkv::url_path(text);

    eng::net::HttpResponse response;
    response.status = size > 0 ? int32_t(data[0]) * 3 : 0;
    response.body.assign(text);
    const lkvs::KeslReply reply = lkvs::KeslLink::read_reply(response);
    check(reply.status == response.status || reply.status == 502);
    if (lkvs::reply_ok(reply.status)) check(reply.error.empty());
    return 0;
}
