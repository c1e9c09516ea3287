#pragma once
// The in-match messages a seated player may send, how each is read, and what it needs of the
// match and of the sender before its handler runs. Anything else a client sends during a match
// is ignored by the match; nothing here ever answers the client.
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "Game/Proto/match_to_server.h"

namespace lkvs {

using InMatchMessage =
    std::variant<lkv::proto::LoadDone, lkv::proto::Input, lkv::proto::Shoot, lkv::proto::Throw, lkv::proto::Radio,
                 lkv::proto::LeaveMatch, lkv::proto::UseSkill, lkv::proto::PickClass, lkv::proto::Spray,
                 lkv::proto::DropWeapon, lkv::proto::PickUpWeapon, lkv::proto::UseHorrorItem, lkv::proto::CannonUse>;

// What a message needs before its handler runs.
struct InMatchGate {
    uint8_t id = 0;
    bool alive = false;    // the sender is alive
    bool playing = false;  // the match is in state 1
    bool human = false;    // the sender is not undead
};

// The gate of an in-match message id; null for every id the match ignores.
const InMatchGate* in_match_gate(uint8_t id);

// Reads one in-match message whole: empty for ids the match ignores and for messages that are
// short, over-long, carry a non-finite float, too many claims, or a value the record refuses
// (a radio line its page lacks, a weapon slot other than 0 and 1).
std::optional<InMatchMessage> read_in_match(std::span<const uint8_t> message);

}  // namespace lkvs
