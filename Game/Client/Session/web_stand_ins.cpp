// STAND-INS for the web service's calls that later work brings (whispers, clan lines, the clan,
// the loadout, mending): each says so to the player and sends nothing. Each is replaced, under
// the same name, by the call it stands in for.
#include "Game/Client/Session/session.h"

namespace lkv {

namespace {

void not_yet(Session& session) { session.notices.push_back(proto::Notice{0, "Not available yet."}); }

}  // namespace

void Session::ks_whisper(std::string_view, std::string_view) { not_yet(*this); }

void Session::ks_clan_line(std::string_view) { not_yet(*this); }

void Session::request_clan() { not_yet(*this); }

void Session::set_loadout(uint8_t, const std::array<uint16_t, 6>&) { not_yet(*this); }

void Session::repair_weapon(uint16_t) { not_yet(*this); }

}  // namespace lkv
