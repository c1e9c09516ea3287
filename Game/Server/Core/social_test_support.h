/*
 * Extends the test harness with short ways to set up players and rooms, feed in a message and read
 * back what a peer was sent. A test calls players first, since the helpers that look up a peer
 * need it to exist, then room and seat to place them without going through the server's own
 * joining code. It then sends encoded bytes and reads the replies, decoded by type.
 */
#pragma once
// For the chat, invitation, vote and staff tests: joined players placed in channels and rooms by
// hand, and what each was sent, decoded.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Game/Server/Core/server_test_support.h"

namespace lkvs::testing {

struct Social : Harness {
    // Joins players 1.. with accounts 101.. and the given code names.
    void players(std::initializer_list<const char*> names) {
        uint32_t id = 1;
        for (const char* name : names) {
            join(id, 100 + id, name);
            ++id;
        }
        // Joining produces messages of its own; clearing them leaves only what the test itself
        // causes.
        sent.clear();
    }
    // The result is dereferenced unchecked, so the id must belong to a known peer, and soldier
    // also needs that peer to have one.
    Peer& peer(uint32_t id) { return *test_access(*server).find_peer(id); }
    Soldier& soldier(uint32_t id) { return *peer(id).soldier; }

    Room& room(uint16_t id, uint8_t channel = 1, uint8_t mode = 0) {
        auto r = std::make_unique<Room>();
        r->id = id;
        r->channel = channel;
        r->settings.mode = mode;
        // The reference is taken before the move and stays good, because moving the unique_ptr
        // leaves the Room where it is on the heap.
        Room& out = *r;
        test_access(*server).rooms()[id] = std::move(r);
        return out;
    }
    void seat(Room& room, uint32_t id, uint8_t team) {
        Room::Seat s;
        s.peer = id;
        s.team = team;
        room.seats.push_back(s);
        // Both sides must agree: the room lists the seat and the peer names the room and its
        // channel.
        peer(id).room = room.id;
        peer(id).channel = room.channel;
    }

    void send(uint32_t id, const std::vector<uint8_t>& bytes) { dispatch(id, bytes); }

    template <class T>
    std::vector<T> got(uint32_t id) const {
        std::vector<T> out;
        for (const auto& b : to(id)) {
            T m;
            // The first byte is the message code, tested before decoding, so other kinds are
            // skipped. A message that fails to decode is dropped without failing the test.
            if (!b.empty() && b[0] == uint8_t(T::kCode) && lkv::proto::decode(b, m)) out.push_back(std::move(m));
        }
        return out;
    }
    std::vector<std::pair<int, std::string>> notices(uint32_t id) const {
        std::vector<std::pair<int, std::string>> out;
        for (const auto& n : got<lkv::proto::Notice>(id)) out.emplace_back(n.kind, n.text);
        return out;
    }
    std::vector<std::pair<bool, std::string>> results(uint32_t id) const {
        std::vector<std::pair<bool, std::string>> out;
        for (const auto& r : got<lkv::proto::StaffResult>(id)) out.emplace_back(r.ok != 0, r.text);
        return out;
    }
};

using Notes = std::vector<std::pair<int, std::string>>;
using Results = std::vector<std::pair<bool, std::string>>;

}  // namespace lkvs::testing
