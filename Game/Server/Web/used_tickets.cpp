/*
 * Admits a player's ticket once. The check parses the text, holds it against this server and the
 * clock, and records its nonce in the caller's map. Nothing here prunes that map by itself, so it
 * grows until prune is called.
 */
#include "Game/Server/Web/used_tickets.h"

namespace lkvs {

bool UsedTickets::use(const std::string& nonce, uint64_t expiry) {
    // A nonce already present makes emplace fail and keeps its first expiry.
    return nonces_.emplace(nonce, expiry).second;
}

void UsedTickets::prune(uint64_t wall_now) {
    for (auto it = nonces_.begin(); it != nonces_.end();) {
        // Saturating: an expiry near the top of the range is kept rather than wrapped away.
        const uint64_t until = it->second > UINT64_MAX - kGrace ? UINT64_MAX : it->second + kGrace;
        // Strict: expiry 1700000120 survives at 1700000240 and goes at 1700000241.
        if (until < wall_now) {
            it = nonces_.erase(it);
        } else {
            ++it;
        }
    }
}

bool check_join_ticket(std::string_view text, uint64_t server_id, uint64_t wall_now,
                       UsedTickets& used, lkv::Ticket& out, std::string* error) {
    auto fail = [&](std::string message) {
        if (error) *error = std::move(message);
        return false;
    };
    std::string why;
    if (!lkv::Ticket::parse(text, out, &why)) return fail("That ticket is not Quorvane (" + why + ").");
    if (out.sid != server_id) return fail("That ticket is for another server.");
    // Comparing first keeps the unsigned difference from wrapping.
    if (wall_now > out.exp && wall_now - out.exp > 60) return fail("That ticket has run out: join again.");
    if (out.iat > wall_now && out.iat - wall_now > 60) {
        return fail("That ticket is from the future: is this server's clock right?");
    }
    // Last, because it spends the nonce: a ticket refused above stays unused.
    if (!used.use(out.nonce, out.exp)) return fail("That ticket has been used already.");
    return true;
}

}  // namespace lkvs
