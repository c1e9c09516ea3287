#pragma once
// The nonces of tickets already used on this server. A nonce is kept until its ticket's expiry
// plus 120 s, so a ticket can be used once for as long as it could be accepted at all.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Game/Trust/web_trust.h"

namespace lkvs {

class UsedTickets {
public:
    static constexpr uint64_t kGrace = 120;

    // True when the nonce was unused: it is remembered from now on. False for a reuse.
    bool use(const std::string& nonce, uint64_t expiry);
    bool seen(const std::string& nonce) const { return nonces_.count(nonce) != 0; }
    // Forgets every nonce whose expiry + 120 s lies before the wall clock (Unix seconds).
    void prune(uint64_t wall_now);
    size_t size() const { return nonces_.size(); }

private:
    std::unordered_map<std::string, uint64_t> nonces_;  // nonce -> the ticket's expiry
};

// The join checks on a player's ticket, in order: form and signature, this server's id, expiry
// and issue time (60 s of clock slack each way), reuse. A ticket that passes is spent. The error
// is the sentence the player is shown.
bool check_join_ticket(std::string_view text, uint64_t server_id, uint64_t wall_now,
                       UsedTickets& used, lkv::Ticket& out, std::string* error);

}  // namespace lkvs
