#pragma once
// One match of a room: built when the host starts, updated every tick, destroyed once it reports
// state 4 (finished). The match side fills this in; until then a stand-in does nothing.
#include <cstdint>
#include <span>
#include <string>

namespace lkvs {

class Server;
struct Room;

class Match {
public:
    static constexpr uint8_t kFinished = 4;

    Match(Server& server, Room& room, std::string map_id);
    ~Match();  // closes the recording
    Match(const Match&) = delete;
    Match& operator=(const Match&) = delete;

    void begin(double now);
    void update(double now);
    uint8_t state() const;
    // A joined player's message that no server handler takes.
    void dispatch(uint32_t peer, std::span<const uint8_t> message, double now);
    void late_join(uint32_t peer);
    void remove_player(uint32_t peer, bool forfeit);
    void bots_line_up(uint32_t peer, float cm);
    void bots_set_flag(uint8_t flag);

    uint32_t id() const { return id_; }
    const std::string& map_id() const { return map_id_; }

private:
    Server& server_;
    Room& room_;
    std::string map_id_;
    uint32_t id_ = 0;
    uint8_t state_ = 0;
};

}  // namespace lkvs
