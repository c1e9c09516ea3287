/*
 * Turns the shared records into bytes and back. Each record has one field list, a template run
 * with a Writer or a Reader, so the order of its calls is the wire layout for both directions, and
 * moving a line changes the format. The public functions pick the direction and add what differs:
 * room settings have two bytes bounded after reading, and a reward line is reset before it.
 */
#include "Game/Proto/records.h"

namespace lkv::proto {

namespace {

// A reader always takes the password; a writer may leave it out (empty) for others to see.
template <class Io>
void fields(Io& io, Fields<Io, lkv::RoomSettings> s, bool with_password) {
    io.string(s.title, RoomSettings::kTitle);
    if constexpr (Io::kReads) {
        io.string(s.password, RoomSettings::kPassword);
    } else {
        // An empty string is still written in the password's place. Leaving the field out would
        // make the reader take the mode byte as the password's length.
        io.string(with_password ? std::string_view(s.password) : std::string_view(), RoomSettings::kPassword);
    }
    io.u8(s.mode);
    io.string(s.map, RoomSettings::kMap);
    io.u8(s.players);
    io.u8(s.target);
    io.u8(s.minutes);
    io.flag(s.third_person);
    io.flag(s.observer_seats);
    io.flag(s.join_in_progress);
    io.flag(s.balance_teams);
    io.u8(s.night);
    io.u8(s.bots);
    io.u8(s.bot_skill);
    io.flag(s.no_sniper);
    io.flag(s.clan_room);
    io.string(s.red_clan, RoomSettings::kClan);
    io.string(s.blue_clan, RoomSettings::kClan);
}

template <class Io>
void fields(Io& io, Fields<Io, lkv::Loadout> loadout) {
    // No count goes ahead of the numbers: the array's own size decides how many are read, six of
    // two bytes for the 12 of Loadout::kBytes.
    for (auto& weapon : loadout.weapons) io.u16(weapon);
}

template <class Io>
void fields(Io& io, Fields<Io, lkv::ClanMark> mark) {
    io.u8(mark.background);
    io.u8(mark.frame);
    io.u8(mark.symbol);
    // One layer is five bytes, a two-byte rotation and five more bytes, 12 in all. A field added
    // here must also change kEmblemLayerBytes.
    io.list(mark.layers, kMaxEmblemLayers, kEmblemLayerBytes, [](auto& io, auto& l) {
        io.u8(l.shape);
        io.u8(l.x);
        io.u8(l.y);
        io.u8(l.width);
        io.u8(l.height);
        io.u16(l.rotation);
        io.u8(l.red);
        io.u8(l.green);
        io.u8(l.blue);
        io.u8(l.alpha);
        io.u8(l.flags);
    });
}

template <class Io>
void fields(Io& io, Fields<Io, ChannelInfo> c) {
    io.u8(c.id);
    io.string(c.name, ChannelInfo::kName);
    io.u8(c.kind);
    io.string(c.entry_text, ChannelInfo::kEntryText);
    io.u16(c.players);
    io.u16(c.capacity);
    io.flag(c.may_enter);
    io.u8(c.min_rank);
    io.u8(c.max_rank);
    // A NaN or infinite value here makes the reader refuse the message that holds the entry, not
    // just this field.
    io.f32(c.min_kd);
    io.u16(c.modes);
    io.flag(c.hidden);
    io.u8(c.order);
    // Writers cut the list to the cap, so that the receiver does not drop the message. A count
    // over the cap is refused like any other list's, rather than reading the first 64 and taking
    // what follows as the next fields: writers never send more.
    io.string_list(c.maps, ChannelInfo::kMaps, ChannelInfo::kMapId);
}

// The smallest entry has its four texts and its host empty, one length byte each. With the
// two-byte room number and ten single bytes that makes the 17 of kRoomSummaryMinBytes.
template <class Io>
void fields(Io& io, Fields<Io, RoomSummary> s) {
    io.u16(s.room);
    io.string(s.title, RoomSummary::kTitle);
    io.u8(s.mode);
    io.string(s.map, RoomSummary::kMap);
    io.string(s.host, RoomSummary::kHost);
    io.u8(s.players);
    io.u8(s.limit);
    io.u8(s.playing);
    io.flag(s.locked);
    io.flag(s.join_in_progress);
    io.flag(s.observer_seats);
    io.u8(s.daylight);
    io.flag(s.no_sniper);
    io.flag(s.clan_room);
    io.string(s.red_clan, RoomSummary::kClan);
    io.string(s.blue_clan, RoomSummary::kClan);
}

template <class Io>
void fields(Io& io, Fields<Io, LobbyUser> u) {
    io.u32(u.peer);
    io.string(u.code_name, LobbyUser::kCodeName);
    io.i32(u.xp);
    io.u16(u.room);
    io.string(u.clan, LobbyUser::kClan);
    io.u8(u.name_colour);
    io.u8(u.clan_colour);
}

// Every field has a fixed width, so a line takes 28 bytes whatever its values. RewardLine::kBytes
// must follow any change made here.
template <class Io>
void fields(Io& io, Fields<Io, RewardLine> l) {
    io.u32(l.soldier);
    io.i32(l.xp);
    io.i32(l.sp);
    io.flag(l.ranked_up);
    io.u8(l.bags);
    io.u8(l.dropped);
    io.u16(l.sp_pct);
    io.u16(l.xp_pct);
    io.flag(l.won);
    io.u16(l.special);
    io.u8(l.set);
    io.u16(l.clan_points);
    io.u8(l.spare);
    io.flag(l.xp_capped);
    io.u8(l.levels_left);
}

}  // namespace

void RoomSettings::encode(const lkv::RoomSettings& settings, Writer& w) { fields(w, settings, true); }

void RoomSettings::decode(lkv::RoomSettings& s, Reader& r) {
    // The last argument has no effect on a Reader, which takes the password field in any case.
    fields(r, s, true);
    // A mode or time of day out of range reads as 0 without refusing the message.
    if (s.mode >= kModes) s.mode = 0;
    // With two times of day, 0 and 1 are kept and 2 or 200 becomes 0.
    if (s.night >= kTimesOfDay) s.night = 0;
}

void write(Writer& w, const lkv::RoomSettings& settings) { fields(w, settings, true); }
// Goes through decode rather than straight to the field list, or a mode of 12 would reach the
// caller unbounded.
void read(Reader& r, lkv::RoomSettings& settings) { RoomSettings::decode(settings, r); }
// The ordinary read takes this form too and gives back an empty password.
void write_without_password(Writer& w, const lkv::RoomSettings& settings) { fields(w, settings, false); }

void Loadout::encode(const lkv::Loadout& loadout, Writer& w) { fields(w, loadout); }
void Loadout::decode(lkv::Loadout& loadout, Reader& r) { fields(r, loadout); }
void write(Writer& w, const lkv::Loadout& loadout) { fields(w, loadout); }
void read(Reader& r, lkv::Loadout& loadout) { fields(r, loadout); }

void write(Writer& w, const lkv::ClanMark& mark) { fields(w, mark); }
void read(Reader& r, lkv::ClanMark& mark) { fields(r, mark); }
void write(Writer& w, const ChannelInfo& c) { fields(w, c); }
void read(Reader& r, ChannelInfo& c) { fields(r, c); }
void write(Writer& w, const RoomSummary& s) { fields(w, s); }
void read(Reader& r, RoomSummary& s) { fields(r, s); }
void write(Writer& w, const LobbyUser& u) { fields(w, u); }
void read(Reader& r, LobbyUser& u) { fields(r, u); }

void write(Writer& w, const RewardLine& l) { fields(w, l); }

void read(Reader& r, RewardLine& l) {
    // Clears what a reused line held before, so that nothing of its old contents is left if the
    // input proves bad.
    l = RewardLine{};
    fields(r, l);
}

void encode_reward_list(Writer& w, const std::vector<RewardLine>& lines) {
    w.record_list(lines, RewardLine::kMaxLines, RewardLine::kBytes);
}

void decode_reward_list(Reader& r, std::vector<RewardLine>& lines) {
    r.record_list(lines, RewardLine::kMaxLines, RewardLine::kBytes);
}

}  // namespace lkv::proto
