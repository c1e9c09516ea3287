#include "Game/Proto/records.h"

namespace lkv::proto {

namespace {

void write_settings(Writer& w, const lkv::RoomSettings& s, bool with_password) {
    w.string(s.title, RoomSettings::kTitle);
    w.string(with_password ? std::string_view(s.password) : std::string_view(), RoomSettings::kPassword);
    w.u8(s.mode);
    w.string(s.map, RoomSettings::kMap);
    w.u8(s.players);
    w.u8(s.target);
    w.u8(s.minutes);
    w.flag(s.third_person);
    w.flag(s.observer_seats);
    w.flag(s.join_in_progress);
    w.flag(s.balance_teams);
    w.u8(s.night);
    w.u8(s.bots);
    w.u8(s.bot_skill);
    w.flag(s.no_sniper);
    w.flag(s.clan_room);
    w.string(s.red_clan, RoomSettings::kClan);
    w.string(s.blue_clan, RoomSettings::kClan);
}

}  // namespace

void RoomSettings::encode(const lkv::RoomSettings& settings, Writer& w) { write_settings(w, settings, true); }

void RoomSettings::decode(lkv::RoomSettings& s, Reader& r) {
    r.read_string(s.title, kTitle);
    r.read_string(s.password, kPassword);
    s.mode = r.bounded(kModes);
    r.read_string(s.map, kMap);
    s.players = r.u8();
    s.target = r.u8();
    s.minutes = r.u8();
    s.third_person = r.flag();
    s.observer_seats = r.flag();
    s.join_in_progress = r.flag();
    s.balance_teams = r.flag();
    s.night = r.bounded(kTimesOfDay);
    s.bots = r.u8();
    s.bot_skill = r.u8();
    s.no_sniper = r.flag();
    s.clan_room = r.flag();
    r.read_string(s.red_clan, kClan);
    r.read_string(s.blue_clan, kClan);
}

void write(Writer& w, const lkv::RoomSettings& settings) { write_settings(w, settings, true); }
void read(Reader& r, lkv::RoomSettings& settings) { RoomSettings::decode(settings, r); }
void write_without_password(Writer& w, const lkv::RoomSettings& settings) { write_settings(w, settings, false); }

void Loadout::encode(const lkv::Loadout& loadout, Writer& w) {
    for (uint16_t weapon : loadout.weapons) w.u16(weapon);
}

void Loadout::decode(lkv::Loadout& loadout, Reader& r) {
    for (uint16_t& weapon : loadout.weapons) weapon = r.u16();
}

void write(Writer& w, const lkv::Loadout& loadout) { Loadout::encode(loadout, w); }
void read(Reader& r, lkv::Loadout& loadout) { Loadout::decode(loadout, r); }

void write(Writer& w, const lkv::ClanMark& mark) {
    w.u8(mark.background);
    w.u8(mark.frame);
    w.u8(mark.symbol);
    w.list(mark.layers, kMaxEmblemLayers, [](Writer& w, const lkv::EmblemLayer& l) {
        w.u8(l.shape);
        w.u8(l.x);
        w.u8(l.y);
        w.u8(l.width);
        w.u8(l.height);
        w.u16(l.rotation);
        w.u8(l.red);
        w.u8(l.green);
        w.u8(l.blue);
        w.u8(l.alpha);
        w.u8(l.flags);
    });
}

void read(Reader& r, lkv::ClanMark& mark) {
    mark.background = r.u8();
    mark.frame = r.u8();
    mark.symbol = r.u8();
    r.read_list(mark.layers, kMaxEmblemLayers, kEmblemLayerBytes, [](Reader& r, lkv::EmblemLayer& l) {
        l.shape = r.u8();
        l.x = r.u8();
        l.y = r.u8();
        l.width = r.u8();
        l.height = r.u8();
        l.rotation = r.u16();
        l.red = r.u8();
        l.green = r.u8();
        l.blue = r.u8();
        l.alpha = r.u8();
        l.flags = r.u8();
    });
}

void write(Writer& w, const ChannelInfo& c) {
    w.u8(c.id);
    w.string(c.name, ChannelInfo::kName);
    w.u8(c.kind);
    w.string(c.entry_text, ChannelInfo::kEntryText);
    w.u16(c.players);
    w.u16(c.capacity);
    w.flag(c.may_enter);
    w.u8(c.min_rank);
    w.u8(c.max_rank);
    w.f32(c.min_kd);
    w.u16(c.modes);
    w.flag(c.hidden);
    w.u8(c.order);
    // Cut to the cap the reader enforces: a longer list would make the receiver drop the message.
    w.string_list(c.maps, ChannelInfo::kMaps, ChannelInfo::kMapId);
}

void read(Reader& r, ChannelInfo& c) {
    c.id = r.u8();
    r.read_string(c.name, ChannelInfo::kName);
    c.kind = r.u8();
    r.read_string(c.entry_text, ChannelInfo::kEntryText);
    c.players = r.u16();
    c.capacity = r.u16();
    c.may_enter = r.flag();
    c.min_rank = r.u8();
    c.max_rank = r.u8();
    c.min_kd = r.f32();
    c.modes = r.u16();
    c.hidden = r.flag();
    c.order = r.u8();
    // A count over the cap is refused like any other list's, rather than reading the first 64
    // and taking what follows as the next fields: writers never send more.
    r.read_string_list(c.maps, ChannelInfo::kMaps, ChannelInfo::kMapId);
}

void write(Writer& w, const RoomSummary& s) {
    w.u16(s.room);
    w.string(s.title, RoomSummary::kTitle);
    w.u8(s.mode);
    w.string(s.map, RoomSummary::kMap);
    w.string(s.host, RoomSummary::kHost);
    w.u8(s.players);
    w.u8(s.limit);
    w.u8(s.playing);
    w.flag(s.locked);
    w.flag(s.join_in_progress);
    w.flag(s.observer_seats);
    w.u8(s.daylight);
    w.flag(s.no_sniper);
    w.flag(s.clan_room);
    w.string(s.red_clan, RoomSummary::kClan);
    w.string(s.blue_clan, RoomSummary::kClan);
}

void read(Reader& r, RoomSummary& s) {
    s.room = r.u16();
    r.read_string(s.title, RoomSummary::kTitle);
    s.mode = r.u8();
    r.read_string(s.map, RoomSummary::kMap);
    r.read_string(s.host, RoomSummary::kHost);
    s.players = r.u8();
    s.limit = r.u8();
    s.playing = r.u8();
    s.locked = r.flag();
    s.join_in_progress = r.flag();
    s.observer_seats = r.flag();
    s.daylight = r.u8();
    s.no_sniper = r.flag();
    s.clan_room = r.flag();
    r.read_string(s.red_clan, RoomSummary::kClan);
    r.read_string(s.blue_clan, RoomSummary::kClan);
}

void write(Writer& w, const LobbyUser& u) {
    w.u32(u.peer);
    w.string(u.code_name, LobbyUser::kCodeName);
    w.i32(u.xp);
    w.u16(u.room);
    w.string(u.clan, LobbyUser::kClan);
    w.u8(u.name_colour);
    w.u8(u.clan_colour);
}

void read(Reader& r, LobbyUser& u) {
    u.peer = r.u32();
    r.read_string(u.code_name, LobbyUser::kCodeName);
    u.xp = r.i32();
    u.room = r.u16();
    r.read_string(u.clan, LobbyUser::kClan);
    u.name_colour = r.u8();
    u.clan_colour = r.u8();
}

void write(Writer& w, const RewardLine& l) {
    w.u32(l.soldier);
    w.i32(l.xp);
    w.i32(l.sp);
    w.flag(l.ranked_up);
    w.u8(l.bags);
    w.u8(l.dropped);
    w.u16(l.sp_pct);
    w.u16(l.xp_pct);
    w.flag(l.won);
    w.u16(l.special);
    w.u8(l.set);
    w.u16(l.clan_points);
    w.u8(l.spare);
    w.flag(l.xp_capped);
    w.u8(l.levels_left);
}

void read(Reader& r, RewardLine& l) {
    l = RewardLine{};
    l.soldier = r.u32();
    l.xp = r.i32();
    l.sp = r.i32();
    l.ranked_up = r.flag();
    l.bags = r.u8();
    l.dropped = r.u8();
    l.sp_pct = r.u16();
    l.xp_pct = r.u16();
    l.won = r.flag();
    l.special = r.u16();
    l.set = r.u8();
    l.clan_points = r.u16();
    l.spare = r.u8();
    l.xp_capped = r.flag();
    l.levels_left = r.u8();
}

void encode_reward_list(Writer& w, const std::vector<RewardLine>& lines) {
    w.list(lines, RewardLine::kMaxLines, [](Writer& w, const RewardLine& l) { write(w, l); });
}

void decode_reward_list(Reader& r, std::vector<RewardLine>& lines) {
    r.read_list(lines, RewardLine::kMaxLines, RewardLine::kBytes, [](Reader& r, RewardLine& l) { read(r, l); });
}

}  // namespace lkv::proto
