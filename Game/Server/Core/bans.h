#pragma once
// Bans and mutes of this server: how long is left, and the texts that tell the player. A stale ban
// or chat mute ends the first time it is looked at after its end. Times are seconds since 1970.
#include <cstdint>
#include <string>

#include "Game/Server/Core/accounts.h"
#include "Game/Server/Match/soldiers.h"

namespace lkvs {

// "N day(s)" from a day up, "N minute(s)" (at least 1) under an hour, else "N hour(s)".
std::string span_text(uint64_t seconds);

// Empty when the soldier is not banned now; else the refusal text. A ban that has run out is
// cleared and the account marked dirty.
std::string ban_text(Soldier& soldier, AccountStore& store, uint64_t now);
// Whether his chat is muted now, by the web service or by this server. A server mute that has run
// out is cleared and the account marked dirty.
bool is_muted(Soldier& soldier, AccountStore& store, uint64_t now);
// The notice for a muted sender: minutes to the later of the two mute ends, a part minute whole.
std::string mute_notice(const Soldier& soldier, uint64_t now);
// The notice for a sender off global chat; empty when he may talk there.
std::string global_chat_notice(const Soldier& soldier, uint64_t now);

}  // namespace lkvs
