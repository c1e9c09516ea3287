/*
 * Holds what each in-match message needs before its handler runs, and turns raw bytes into a typed
 * record. Both halves go by the message's first byte: in_match_gate finds the row for an id, while
 * read_in_match picks the record type and decodes it. Reading does not consult the gate, so a
 * caller has to ask for both. A new message therefore needs a row in the table, a case in the
 * switch and a place in the variant.
 */
#include "Game/Server/Match/in_match_messages.h"

#include <array>

#include "Game/Proto/proto.h"

namespace lkvs {

namespace {

using lkv::proto::Msg;

constexpr uint8_t id_of(Msg m) { return static_cast<uint8_t>(m); }

// The size is fixed at 13. A larger size without a new row would leave a default gate with id 0,
// and id 0 would then be found.
constexpr std::array<InMatchGate, 13> kGates{{
    {id_of(Msg::LoadDone), false, false, false},
    {id_of(Msg::Input), false, false, false},
    {id_of(Msg::Shoot), false, true, false},  // alive is the shot's own check: bursts need none
    {id_of(Msg::Throw), true, false, false},
    {id_of(Msg::Radio), false, false, false},
    {id_of(Msg::LeaveMatch), false, false, false},
    {id_of(Msg::UseSkill), true, true, false},
    {id_of(Msg::PickClass), false, false, false},
    {id_of(Msg::Spray), true, true, false},
    {id_of(Msg::DropWeapon), true, true, true},
    {id_of(Msg::PickUpWeapon), true, true, true},
    {id_of(Msg::UseHorrorItem), true, true, false},
    {id_of(Msg::CannonUse), true, true, false},
}};

template <class T>
std::optional<InMatchMessage> read_as(std::span<const uint8_t> message) {
    T record;
    if (!lkv::proto::decode(message, record)) return std::nullopt;
    return InMatchMessage{std::move(record)};
}

}  // namespace

// The pointer leads into a constant table, so it stays valid for the life of the process.
const InMatchGate* in_match_gate(uint8_t id) {
    for (const InMatchGate& g : kGates)
        if (g.id == id) return &g;
    return nullptr;
}

std::optional<InMatchMessage> read_in_match(std::span<const uint8_t> message) {
    // Must come before the switch, which reads the first byte.
    if (message.empty()) return std::nullopt;
    switch (static_cast<Msg>(message[0])) {
        case Msg::LoadDone: return read_as<lkv::proto::LoadDone>(message);
        case Msg::Input: return read_as<lkv::proto::Input>(message);
        case Msg::Shoot: return read_as<lkv::proto::Shoot>(message);
        case Msg::Throw: return read_as<lkv::proto::Throw>(message);
        case Msg::Radio: {
            auto m = read_as<lkv::proto::Radio>(message);
            // A line can decode well and still not exist on its page, so this check follows the
            // decoding.
            if (m && !std::get<lkv::proto::Radio>(*m).line_ok()) return std::nullopt;
            return m;
        }
        case Msg::LeaveMatch: return read_as<lkv::proto::LeaveMatch>(message);
        case Msg::UseSkill: return read_as<lkv::proto::UseSkill>(message);
        case Msg::PickClass: return read_as<lkv::proto::PickClass>(message);
        case Msg::Spray: return read_as<lkv::proto::Spray>(message);
        case Msg::DropWeapon: {
            auto m = read_as<lkv::proto::DropWeapon>(message);
            if (m && !std::get<lkv::proto::DropWeapon>(*m).slot_ok()) return std::nullopt;
            return m;
        }
        case Msg::PickUpWeapon: return read_as<lkv::proto::PickUpWeapon>(message);
        case Msg::UseHorrorItem: return read_as<lkv::proto::UseHorrorItem>(message);
        case Msg::CannonUse: return read_as<lkv::proto::CannonUse>(message);
        default: return std::nullopt;
    }
}

}  // namespace lkvs
