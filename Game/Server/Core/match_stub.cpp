// Stand-in until matches land: a match that finishes at once and takes no message.
#include "Game/Server/Core/match.h"

#include "Game/Server/Core/server.h"

namespace lkvs {

Match::Match(Server& server, Room& room, std::string map_id)
    : server_(server), room_(room), map_id_(std::move(map_id)), id_(server.next_match_id()) {}
Match::~Match() = default;

void Match::begin(double) {}
void Match::update(double) { state_ = kFinished; }
uint8_t Match::state() const { return state_; }
void Match::dispatch(uint32_t, std::span<const uint8_t>, double) {}
void Match::late_join(uint32_t) {}
void Match::remove_player(uint32_t, bool) {}
void Match::bots_line_up(uint32_t, float) {}
void Match::bots_set_flag(uint8_t) {}

}  // namespace lkvs
