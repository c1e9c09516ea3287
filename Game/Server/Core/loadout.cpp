// A joined player's own choices of this server's pack items: loadout overrides and worn parts.
#include <algorithm>

#include "Game/Rules/forces.h"
#include "Game/Rules/pack_registry.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

// Pack items have numbers below -1, so the unsigned fields are read as signed: 0xFFFB is -5 and
// names a pack weapon, 0xFFFF is -1 and clears the override. A pack number that fails a check
// leaves that override as it was, and the rest of the message still counts.
void Server::set_loadout(Peer& peer, const lkv::proto::SetLoadout& message) {
    if (!peer.soldier) return;
    Soldier& soldier = *peer.soldier;
    for (size_t i = 0; i < 6; ++i) {
        const int16_t number = int16_t(message.loadout[i]);
        if (number >= -1) {
            soldier.overrides[i].clear();
            continue;
        }
        const lkv::WeaponDef* weapon = lkv::weapon_by_number(number);
        // Places 0 to 2 take the slot of the same number; 3, 4 and 5 all take throwing weapons.
        const uint8_t slot = i < 3 ? uint8_t(i) : uint8_t(lkv::SlotThrowing);
        if (weapon && weapon->slot == slot && soldier.owns_weapon(number)) soldier.overrides[i] = weapon->code;
    }
    const int8_t force = int8_t(message.force);
    if (force >= -1) {
        soldier.force_override.clear();
    } else if (const lkv::ForceDef* f = lkv::force_by_number(uint8_t(force)); f && soldier.owns_force(force)) {
        soldier.force_override = f->code;
    }
    const int64_t wall = wall_now();
    soldier.apply_overrides(wall > 0 ? uint64_t(wall) : 0);
    accounts_.mark_dirty(soldier.id);
    send_profile(peer);
    if (Room* room = find_room(peer.room)) send_room_state(*room);
}

// Works as a toggle: a part already worn comes off, another owned one goes on. A refused request
// gets no reply.
void Server::equip(Peer& peer, const lkv::proto::Equip& message) {
    if (!peer.soldier || !message.acceptable()) return;
    Soldier& soldier = *peer.soldier;
    const lkv::PartDef* part = lkv::part_by_number(message.item);
    if (!part || !part->is_pack() || !soldier.find_item(message.item)) return;
    auto worn = std::find(soldier.parts.begin(), soldier.parts.end(), part->code);
    if (worn == soldier.parts.end()) {
        // One pack part per slot and force: the new one takes the place of the old.
        std::erase_if(soldier.parts, [&](const std::string& key) {
            // A key the registry does not know has no slot to compare, so it stays in the list.
            const lkv::PartDef* other = lkv::pack::part_by_name(key);
            return other && other->slot == part->slot && other->force == part->force;
        });
        soldier.parts.push_back(part->code);
    } else {
        soldier.parts.erase(worn);
    }
    // The numbers are rebuilt from the worn keys, so both lists agree; numbers below the server
    // range are kept.
    std::erase_if(soldier.equipped, [](uint16_t number) { return number >= lkv::proto::Equip::kFirstServerPart; });
    for (const std::string& key : soldier.parts) {
        if (const lkv::PartDef* p = lkv::pack::part_by_name(key)) soldier.equipped.push_back(p->number);
    }
    accounts_.mark_dirty(soldier.id);
    send_inventory(peer);
    if (Room* room = find_room(peer.room)) send_room_state(*room);
}

}  // namespace lkvs
