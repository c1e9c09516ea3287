// The world object: construction, set-up from MatchLoad, the end of its worker, the look keys,
// the sends, and the small services the HUD and the screens read.
#include <algorithm>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/options.h"
#include "Game/Data/Archives/keys.h"
#include "Game/Data/Maps/map.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/pack_registry.h"
#include "Game/Rules/parts.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

namespace {

// The kill effect's key: the first rule whose flag the kill carries.
struct KillKeyRule {
    // Only a bit test decides a match, so a rule applies whatever other bits the kill also
    // carries.
    uint32_t flag;
    const char* key;
};
// The order is the priority: flags 0x11 give Z_DOUBLE, because the 0x10 row stands before the 0x01
// row. Moving a row changes which effect wins.
constexpr KillKeyRule kHumanKillKeys[] = {{0x40, "Z_BRACKENFALL"}, {0x20, "Z_MULTI"}, {0x10, "Z_DOUBLE"},
                                          {0x01, "H_HEADSHOT"},    {0x04, "Z_KNIFE"}, {0x02, "Z_GRANADE"}};
// There is no row for 0x02 here, so a kill carrying only that bit ends as P_NORMAL.
constexpr KillKeyRule kPirateKillKeys[] = {{0x40, "P_BRACKENFALL"}, {0x20, "P_MULTIKILL"}, {0x10, "P_DOUBLEKILL"},
                                           {0x01, "P_HEADSHOT"},    {0x04, "P_KNIFE"}};
// Rows follow priority, not bit value: flags 0x101 give HEADSHOT, since 0x100 comes last.
constexpr KillKeyRule kKillKeys[] = {{0x40, "BRACKENFALL"},          {0x20, "MULTIKILL"},  {0x10, "DOUBLEKILL"},
                                     {0x400, "CAPTAINKILL"},         {0x80, "REVENGEKILL_CENTERIMAGE"},
                                     {0x200, "RAGEKILL_CENTERIMAGE"}, {0x01, "HEADSHOT"},   {0x02, "GRENADEKILL"},
                                     {0x04, "KNIFEKILL"},            {0x800, "C4BOMB"},    {0x100, "WALLSHOT"}};

}  // namespace

GameWorld::GameWorld(App& owner) : app(&owner) {
    sounds = std::make_unique<MatchSounds>(&owner.sounds);
    camera.eye = {0, 0, 0};
    camera.fov = 80;
    camera.near = 5;
    camera.far = 60000;
    lighting.sun_dir = {-0.35f, -0.85f, 0.4f};
    lighting.sun_colour = {0.75f, 0.72f, 0.66f};
    lighting.ambient = {0.55f, 0.55f, 0.58f};
    lighting.exposure = 1;
    lighting.fog_colour = {0.6f, 0.62f, 0.66f};
    lighting.fog_density = 0;
}

// The worker writes into this object, so it has to be joined before any member is destroyed.
GameWorld::~GameWorld() {
    stop_loading();
    // Meshes go back to the renderer while it still lives.
    for (auto& [id, s] : soldiers) s.body_mesh.reset();
}

// Raises the stop flag first and then blocks until the worker returns. A second call finds nothing
// to join, so the destructor may follow an explicit call.
void GameWorld::stop_loading() {
    stop_requested.store(true);
    if (load_thread.joinable()) load_thread.join();
    if (!app->windowless) app->window.set_relative_mouse(false);
    app->sounds.stop_group(SoundPlayer::kWorldGroup, 0.15f);
}

// Times stored by feed_line and show_kill_effect come from here, so ages must be measured against
// the same clock.
double GameWorld::clock() const { return clock_source ? clock_source() : app->now; }

// A playback sends nothing, and an installed sender replaces the connection entirely. Otherwise
// the message is dropped without notice unless the connection is being made or is up.
void GameWorld::send(std::vector<uint8_t> message, bool reliable) {
    if (playback) return;
    if (sender) {
        sender(std::move(message), reliable);
        return;
    }
    const auto state = app->session.connection.state();
    if (state == eng::net::Client::connecting || state == eng::net::Client::connected)
        app->session.connection.send(std::move(message), reliable);
}

// Builds a text key that is equal for equal looks, whatever order the parts arrive in. Force 3
// with parts 12 and 7, both passing worn_part, gives "3,7,12"; a part that fails the test leaves
// no trace, and a repeated one stays repeated.
std::string GameWorld::make_look_key(uint8_t force, std::span<const uint16_t> parts) {
    std::vector<uint16_t> kept;
    for (uint16_t number : parts) {
        if (worn_part(number, force)) kept.push_back(number);
    }
    std::sort(kept.begin(), kept.end());
    std::string key = std::to_string(unsigned(force));
    for (uint16_t number : kept) key += "," + std::to_string(unsigned(number));
    return key;
}

// An earlier worker must already be joined, since assigning to a joinable std::thread terminates
// the program. The roster goes first because the job's title is looked up from room.map, which
// take_roster fills.
void GameWorld::set_up_match(const proto::MatchLoad& load_record, uint8_t playback_flag) {
    take_roster(load_record, playback_flag);
    // The worker gets its own copies of what the main thread may change meanwhile.
    auto job = std::make_unique<LoadJob>();
    job->world = this;
    job->load = load_record;
    // This title stands unless the App's map list has a named entry with the same id; with
    // several, the last one wins.
    job->map_title = kv1::data::map_display_name(room.map);
    for (const kv1::data::MapEntry& m : app->maps)
        if (m.id == room.map && !m.name.empty()) job->map_title = m.name;
    job->brightness = app->settings.brightness;
    // The worker looks up the App's pack content, as the main thread does.
    load_thread = std::thread([job = std::move(job), registry = &app->pack_registry]() mutable {
        pack::ThreadBinding bound(*registry);
        job->world->load(*job);
        // Frees the job's copies on the worker as soon as the load returns, which is why the
        // lambda is mutable.
        job.reset();
    });
}

// Fills the match state on the calling thread without starting a load. If two players share an id,
// the later one replaces the earlier in soldiers, while roster keeps both.
void GameWorld::take_roster(const proto::MatchLoad& load_record, uint8_t playback_flag) {
    room = load_record.settings;
    playback = playback_flag;
    local_id = load_record.own_id;
    shot_seed = load_record.seed;
    shot_random.seed(shot_seed ^ proto::kShotSeedMix);
    third_person = 0;
    roster = load_record.players;
    for (const proto::MatchLoad::Player& p : load_record.players) {
        Soldier s;
        s.id = p.id;
        s.name = p.name;
        s.team = p.team;
        s.force = p.force;
        s.weapons = p.loadout.weapons;
        s.xp = p.shown_xp;
        s.name_colour = p.profile_byte;
        s.badges = p.bonus_flags;
        s.parts = p.parts;
        s.spray = uint16_t(p.spray);
        s.last_weapons = s.loadout = p.loadout.weapons;
        // Needs force and parts already set, and must come before the soldier is moved into the
        // map.
        s.look_key = make_look_key(s.force, s.parts);
        soldiers[p.id] = std::move(s);
        if (p.id == local_id) {
            team = p.team;
            slot_weapons = loadout = last_slot_weapons = p.loadout.weapons;
        }
    }
}

// The text is guarded by the mutex because another thread may be copying it, while the fraction is
// atomic. They are stored separately, so a reader can briefly see the new text with the old
// fraction.
void GameWorld::set_load_step(float fraction, std::string text) {
    {
        std::lock_guard lock(load_mutex);
        if (load_step != text) load_step = std::move(text);
    }
    load_fraction.store(fraction);
}

// Loading fills the first 0.7 of the bar and uploading the rest: a load fraction of 0.5 shows
// 0.35, and a half-done upload shows 0.85.
float GameWorld::load_progress() const {
    if (!load_done.load()) return load_fraction.load() * 0.7f;
    if (ready) return 1;
    return 0.7f + 0.3f * renderer.upload_progress();
}

// Returns a copy made under the lock, so the caller never holds a reference to text the worker may
// replace.
std::string GameWorld::load_step_text() const {
    std::lock_guard lock(load_mutex);
    return load_step;
}

void GameWorld::feed_line(std::string text, uint32_t colour) {
    event_feed.push_back(FeedLine{std::move(text), colour, clock()});
    while (event_feed.size() > 4) event_feed.pop_front();
}

// The pointer aims into mode_soldiers and is good only until that list changes; an id with no
// entry gives null.
const ModeSoldier* GameWorld::mode_soldier(uint32_t id) const {
    for (const ModeSoldier& m : mode_soldiers)
        if (m.id == id) return &m;
    return nullptr;
}

void GameWorld::show_kill_effect(const std::string& key, uint8_t flag) {
    kill_effect_time = clock();
    kill_effect_key = key;
    kill_effect_flag = flag;
}

void GameWorld::close_chat() {
    chat_text.clear();
    chat_open = 0;
}

// Looks only at the front, so lines must be stored oldest first. A line exactly 5 old stays, and
// the negated test also drops one whose age is not a number.
void GameWorld::drop_old_centre_lines(double now) {
    while (!centre_lines.empty() && !(now - centre_lines.front().time <= 5)) centre_lines.pop_front();
}

// Erases entries whose last time is more than 3 back and returns their ids, so the caller can tell
// which are gone.
std::vector<uint32_t> GameWorld::drop_old_damage_numbers(double now) {
    std::vector<uint32_t> gone;
    for (auto it = damage_dealt.begin(); it != damage_dealt.end();) {
        if (!(now - it->second.last <= 3)) {
            gone.push_back(it->first);
            it = damage_dealt.erase(it);
        } else {
            ++it;
        }
    }
    return gone;
}

std::string HudCache::kill_mark_name(const GameWorld&, int32_t) { return {}; }

std::optional<std::string> GameWorld::show_kill_mark(int32_t index) {
    // The HUD's staging numbers its marks 0..30.
    constexpr int32_t kLastKillMark = 30;
    // Both ends are valid, so 0 and 30 pass while -1 and 31 do not. A refusal leaves the current
    // effect untouched.
    if (index < 0 || index > kLastKillMark || !hud_cache) return std::nullopt;
    std::string name = hud_cache->kill_mark_name(*this, index);
    if (name.empty()) return std::nullopt;
    show_kill_effect(name, 0);
    return name;
}

bool GameWorld::local_is_down() const { return !alive; }

bool GameWorld::local_is_undead() const {
    // The preview setting wins over the mode's list; without it, a local player missing from that
    // list counts as not undead.
    if (preview_undead != 0) return true;
    const ModeSoldier* mine = mode_soldier(local_id);
    return mine && (mine->role == ModeRoleHostUndead || mine->role == ModeRoleInfected);
}

bool GameWorld::undead_view() const { return local_is_undead(); }

// Returns null only outside the horror and pirate modes, when no rule matches; the caller must
// handle that.
const char* GameWorld::kill_effect_key_for(uint8_t mode, uint32_t flags, bool undead) {
    auto first = [flags](std::span<const KillKeyRule> rules, const char* otherwise) {
        for (const KillKeyRule& r : rules)
            if (flags & r.flag) return r.key;
        return otherwise;
    };
    if (mode == ModeHorror || mode == ModeHorror2) {
        // The undead skip the table: flags 0x41 give Z_HEADSHOT here but Z_BRACKENFALL for a
        // human.
        if (undead) return flags & 0x01 ? "Z_HEADSHOT" : "H_DIE";
        return first(kHumanKillKeys, "Z_DIE");
    }
    if (mode == ModePirate) return first(kPirateKillKeys, "P_NORMAL");
    return first(kKillKeys, nullptr);
}

void GameWorld::kill_effect(uint32_t flags) {
    const char* key = kill_effect_key_for(room.mode, flags, local_is_undead());
    // Null becomes an empty key, as a std::string cannot be built from a null pointer. The 0x100
    // bit sets the effect's flag even when another rule chose the key.
    show_kill_effect(key ? key : "", flags & 0x100 ? 1 : 0);
    sounds->kill_announce(flags);
}

// In playback send would discard the request, so the line is played directly; in a live match it
// is only sent.
void GameWorld::say_radio(int group, int line) {
    if (playback) {
        sounds->voice = radio_voice_code(app->settings.radio_voice);
        bool woman = false;
        if (auto it = soldiers.find(local_id); it != soldiers.end()) woman = is_woman(it->second.force);
        sounds->radio(group, line, woman);
        return;
    }
    proto::Radio radio;
    radio.page = uint8_t(group);
    radio.line = uint8_t(line);
    send(proto::encode(radio), true);
}

bool GameWorld::is_woman(uint8_t force) const {
    const ForceDef* def = force_by_number(force);
    if (!def) return false;
    // A force without a model name is judged by its code instead.
    return (def->model.empty() ? def->code : def->model) == "mulan";
}

}  // namespace lkv
