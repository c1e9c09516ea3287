/*
 * Turns the rewards configuration into JSON and back. Each record has one field list for both
 * directions: it names the keys, and the Io passed in decides whether they are read or written.
 * Lists lead on to the records nested in them, from the whole configuration down to a single
 * prize. Whole configurations are read strictly, with an error text; single boxes and quests are
 * read leniently.
 */
#include "Engine/Core/json.h"
#include "Game/Rules/json_fields.h"
#include "Game/Rules/rewards.h"

namespace lkv {

namespace detail {

using R = RewardsConfig;

template <class Io>
void fields(Io& io, Fields<Io, R::Prize> p) {
    // The keys are the stored format: after a rename, the value in older JSON counts as missing.
    io.field("kind", p.kind);
    io.field("weight", p.weight);
    io.field("lo", p.lo);
    io.field("hi", p.hi);
    io.field("match", p.match);
}

template <class Io>
void fields(Io& io, Fields<Io, R::Box> b) {
    io.field("box", b.box);
    io.list("prizes", b.prizes, R::kMaxPrizes * 4);
}

template <class Io>
void fields(Io& io, Fields<Io, R::PlayStep> s) {
    io.field("minutes", s.minutes);
    io.field("sp", s.sp);
    io.field("box", s.box);
}

template <class Io>
void fields(Io& io, Fields<Io, R::Day> d) {
    io.field("sp", d.sp);
    io.field("box", d.box);
}

template <class Io>
void fields(Io& io, Fields<Io, R::Quest> q) {
    io.field("id", q.id);
    io.field("goal", q.goal);
    io.field("target", q.target);
    io.field("sp", q.sp);
    io.field("xp", q.xp);
    io.field("weight", q.weight);
    io.field("text", q.text);
    // For people reading the form; never read back.
    if constexpr (!Io::kReads) io.field("shown", quest_text(q));
}

template <class Io>
void fields(Io& io, Fields<Io, R::Event> e) {
    io.field("id", e.id);
    io.field("name", e.name);
    io.field("banner", e.banner);
    io.field("theme", e.theme);
    io.field("repeat", e.repeat);
    io.field("start", e.start);
    io.field("end", e.end);
    io.field("sp_pct", e.sp_pct);
    io.field("xp_pct", e.xp_pct);
    io.field("drop_box", e.drop_box);
    io.field("drop_permille", e.drop_permille);
    io.field("sign_in_sp", e.sign_in_sp);
    // The same Quest list serves here and for the daily quests, so a key added there shows up in
    // both.
    io.list("quests", e.quests, R::kMaxEventQuests * 4);
    io.field("enabled", e.enabled);
}

template <class Io>
void fields(Io& io, Fields<Io, R> c) {
    io.list("boxes", c.boxes, 0xFF);
    io.list("play", c.play, R::kMaxPlaySteps * 4);
    io.list("week", c.week, R::kWeekDays * 4);
    io.list("quests", c.quests, R::kMaxQuests * 4);
    io.field("quests_a_day", c.quests_a_day);
    io.field("all_quests_sp", c.all_quests_sp);
    io.field("all_quests_box", c.all_quests_box);
    io.field("day_starts", c.day_starts);
    io.list("events", c.events, R::kMaxEvents * 4);
}

}  // namespace detail

RewardsConfig::Box box_from_json(const eng::json::Value& value) {
    RewardsConfig::Box b;
    // Lenient reading: a field of the wrong kind keeps its default, and a list entry that is not
    // an object is left out.
    detail::read_json(value, b, false, nullptr);
    return b;
}

RewardsConfig::Quest quest_from_json(const eng::json::Value& value) {
    RewardsConfig::Quest q;
    detail::read_json(value, q, false, nullptr);
    return q;
}

eng::json::Value rewards_to_json(const RewardsConfig& config) { return detail::write_json(config); }

bool rewards_from_json(const eng::json::Value& value, RewardsConfig& config, std::string* error) {
    // Keys absent from the JSON are filled from default_rewards_config(), not from what config
    // held; on failure config stays as it was.
    return detail::read_config_json(value, default_rewards_config(), config, "The rewards are not a JSON object.", error);
}

}  // namespace lkv
