#include "Engine/Core/json.h"
#include "Game/Rules/json_fields.h"
#include "Game/Rules/rewards.h"

namespace lkv {

namespace {

using eng::json::Value;
using detail::JsonFields;

constexpr uint64_t kU8 = 0xFF, kU16 = 0xFFFF, kU32 = 0xFFFFFFFFu;

Value quest_json(const RewardsConfig::Quest& q) {
    Value o = Value::object();
    o["id"] = q.id;
    o["goal"] = q.goal;
    o["target"] = q.target;
    o["sp"] = q.sp;
    o["xp"] = q.xp;
    o["weight"] = q.weight;
    o["text"] = q.text;
    o["shown"] = quest_text(q);
    return o;
}

RewardsConfig::Quest read_quest(JsonFields& f) {
    RewardsConfig::Quest q;
    q.id = static_cast<uint16_t>(f.number("id", 0, kU16));
    q.goal = static_cast<uint8_t>(f.number("goal", 0, kU8));
    q.target = static_cast<uint16_t>(f.number("target", 1, kU16));
    q.sp = static_cast<uint32_t>(f.number("sp", 0, kU32));
    q.xp = static_cast<uint32_t>(f.number("xp", 0, kU32));
    q.weight = static_cast<uint16_t>(f.number("weight", 10, kU16));
    q.text = f.text("text", "");
    return q;
}

// Calls read for every element of an array member that is an object; a strict reader refuses
// any other element.
template <class Fn>
void each_object(JsonFields& f, const char* key, bool strict, size_t limit, Fn&& read) {
    const Value* list = f.array(key);
    if (!list) return;
    for (size_t i = 0; i < list->size() && i < limit && f.ok(); ++i) {
        const Value& v = list->at(i);
        if (!v.is_object()) {
            if (strict) f.fail("\"" + std::string(key) + "\" holds something other than objects.");
            continue;
        }
        read(v);
    }
}

RewardsConfig::Box read_box(JsonFields& f, bool strict, std::string* error, bool& ok) {
    RewardsConfig::Box b;
    b.box = static_cast<uint8_t>(f.number("box", 0, kU8));
    each_object(f, "prizes", strict, RewardsConfig::kMaxPrizes * 4, [&](const Value& v) {
        JsonFields p(v, strict, error);
        RewardsConfig::Prize prize;
        prize.kind = static_cast<uint8_t>(p.number("kind", 0, kU8));
        prize.weight = static_cast<uint16_t>(p.number("weight", 1, kU16));
        prize.lo = static_cast<uint32_t>(p.number("lo", 0, kU32));
        prize.hi = static_cast<uint32_t>(p.number("hi", 0, kU32));
        prize.match = p.text("match", "");
        if (!p.ok()) ok = false;
        b.prizes.push_back(std::move(prize));
    });
    if (!f.ok()) ok = false;
    return b;
}

}  // namespace

RewardsConfig::Box box_from_json(const Value& value) {
    JsonFields f(value, false, nullptr);
    bool ok = true;
    return read_box(f, false, nullptr, ok);
}

RewardsConfig::Quest quest_from_json(const Value& value) {
    JsonFields f(value, false, nullptr);
    return read_quest(f);
}

Value rewards_to_json(const RewardsConfig& c) {
    Value o = Value::object();
    Value boxes = Value::array();
    for (const auto& b : c.boxes) {
        Value bv = Value::object();
        bv["box"] = b.box;
        Value prizes = Value::array();
        for (const auto& p : b.prizes) {
            Value pv = Value::object();
            pv["kind"] = p.kind;
            pv["weight"] = p.weight;
            pv["lo"] = p.lo;
            pv["hi"] = p.hi;
            pv["match"] = p.match;
            prizes.push(std::move(pv));
        }
        bv["prizes"] = std::move(prizes);
        boxes.push(std::move(bv));
    }
    o["boxes"] = std::move(boxes);
    Value play = Value::array();
    for (const auto& s : c.play) {
        Value v = Value::object();
        v["minutes"] = s.minutes;
        v["sp"] = s.sp;
        v["box"] = s.box;
        play.push(std::move(v));
    }
    o["play"] = std::move(play);
    Value week = Value::array();
    for (const auto& d : c.week) {
        Value v = Value::object();
        v["sp"] = d.sp;
        v["box"] = d.box;
        week.push(std::move(v));
    }
    o["week"] = std::move(week);
    Value quests = Value::array();
    for (const auto& q : c.quests) quests.push(quest_json(q));
    o["quests"] = std::move(quests);
    o["quests_a_day"] = c.quests_a_day;
    o["all_quests_sp"] = c.all_quests_sp;
    o["all_quests_box"] = c.all_quests_box;
    o["day_starts"] = c.day_starts;
    Value events = Value::array();
    for (const auto& e : c.events) {
        Value v = Value::object();
        v["id"] = e.id;
        v["name"] = e.name;
        v["banner"] = e.banner;
        v["theme"] = e.theme;
        v["repeat"] = e.repeat;
        v["start"] = static_cast<unsigned long long>(e.start);
        v["end"] = static_cast<unsigned long long>(e.end);
        v["sp_pct"] = e.sp_pct;
        v["xp_pct"] = e.xp_pct;
        v["drop_box"] = e.drop_box;
        v["drop_permille"] = e.drop_permille;
        v["sign_in_sp"] = e.sign_in_sp;
        Value eq = Value::array();
        for (const auto& q : e.quests) eq.push(quest_json(q));
        v["quests"] = std::move(eq);
        v["enabled"] = e.enabled;
        events.push(std::move(v));
    }
    o["events"] = std::move(events);
    return o;
}

bool rewards_from_json(const Value& value, RewardsConfig& config, std::string* error) {
    if (!value.is_object()) {
        if (error) *error = "The rewards are not a JSON object.";
        return false;
    }
    const RewardsConfig defaults = default_rewards_config();
    RewardsConfig c = defaults;
    JsonFields f(value, true, error);
    bool ok = true;

    if (f.array("boxes")) {
        c.boxes.clear();
        each_object(f, "boxes", true, kU8, [&](const Value& v) {
            JsonFields bf(v, true, error);
            c.boxes.push_back(read_box(bf, true, error, ok));
        });
    }
    if (f.array("play")) {
        c.play.clear();
        each_object(f, "play", true, RewardsConfig::kMaxPlaySteps * 4, [&](const Value& v) {
            JsonFields sf(v, true, error);
            RewardsConfig::PlayStep s;
            s.minutes = static_cast<uint16_t>(sf.number("minutes", s.minutes, kU16));
            s.sp = static_cast<uint32_t>(sf.number("sp", 0, kU32));
            s.box = static_cast<uint8_t>(sf.number("box", RewardsConfig::kNone, kU8));
            if (!sf.ok()) ok = false;
            c.play.push_back(s);
        });
    }
    if (f.array("week")) {
        c.week.clear();
        each_object(f, "week", true, RewardsConfig::kWeekDays * 4, [&](const Value& v) {
            JsonFields df(v, true, error);
            RewardsConfig::Day d;
            d.sp = static_cast<uint32_t>(df.number("sp", 0, kU32));
            d.box = static_cast<uint8_t>(df.number("box", RewardsConfig::kNone, kU8));
            if (!df.ok()) ok = false;
            c.week.push_back(d);
        });
    }
    if (f.array("quests")) {
        c.quests.clear();
        each_object(f, "quests", true, RewardsConfig::kMaxQuests * 4, [&](const Value& v) {
            JsonFields qf(v, true, error);
            c.quests.push_back(read_quest(qf));
            if (!qf.ok()) ok = false;
        });
    }
    c.quests_a_day = static_cast<uint8_t>(f.number("quests_a_day", defaults.quests_a_day, kU8));
    c.all_quests_sp = static_cast<uint32_t>(f.number("all_quests_sp", defaults.all_quests_sp, kU32));
    c.all_quests_box = static_cast<uint8_t>(f.number("all_quests_box", defaults.all_quests_box, kU8));
    c.day_starts = static_cast<uint8_t>(f.number("day_starts", defaults.day_starts, kU8));
    if (f.array("events")) {
        c.events.clear();
        each_object(f, "events", true, RewardsConfig::kMaxEvents * 4, [&](const Value& v) {
            JsonFields ef(v, true, error);
            RewardsConfig::Event e;
            e.id = static_cast<uint32_t>(ef.number("id", 0, kU32));
            e.name = ef.text("name", "");
            e.banner = ef.text("banner", "");
            e.theme = static_cast<uint8_t>(ef.number("theme", 0, kU8));
            e.repeat = static_cast<uint8_t>(ef.number("repeat", 0, kU8));
            e.start = ef.number("start", 0, UINT64_MAX);
            e.end = ef.number("end", 0, UINT64_MAX);
            e.sp_pct = static_cast<uint16_t>(ef.number("sp_pct", 100, kU16));
            e.xp_pct = static_cast<uint16_t>(ef.number("xp_pct", 100, kU16));
            e.drop_box = static_cast<uint8_t>(ef.number("drop_box", RewardsConfig::kNone, kU8));
            e.drop_permille = static_cast<uint16_t>(ef.number("drop_permille", 0, kU16));
            e.sign_in_sp = static_cast<uint32_t>(ef.number("sign_in_sp", 0, kU32));
            each_object(ef, "quests", true, RewardsConfig::kMaxEventQuests * 4, [&](const Value& qv) {
                JsonFields qf(qv, true, error);
                e.quests.push_back(read_quest(qf));
                if (!qf.ok()) ok = false;
            });
            e.enabled = ef.flag("enabled", true);
            if (!ef.ok()) ok = false;
            c.events.push_back(std::move(e));
        });
    }
    if (!f.ok() || !ok) return false;
    c.normalize();
    config = std::move(c);
    return true;
}

}  // namespace lkv
