// The tween store: one slot per animated id, in two pools (scalars; colours and vectors), found
// through a sorted id map, stepped at most once per frame and collected after 60 idle frames.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/Motion/motion_system.h"
#include "Engine/UI/toolkit_state.h"

namespace Tessel {
namespace {

enum SlotKind : ImU32 { kFree = 0, kTween = 1, kSpring = 2, kColor = 3, kVector = 4 };
constexpr ImU32 kFrameMask = 0xFFFFFF;
constexpr ImU32 kSlotLifetime = 60;
// Marks a map value as a quad index. Values are index + 1, so 0 means no slot: scalar 4 is stored
// as 5, quad 4 as 0x80000005.
constexpr ImU32 kQuadBit = 0x80000000u;

ImU32 make_stamp(ImU32 frame, ImU32 kind) { return (frame & kFrameMask) | (kind << 24); }
ImU32 stamp_frame(ImU32 stamp) { return stamp & kFrameMask; }
ImU32 stamp_kind(ImU32 stamp) { return stamp >> 24; }

using ScalarSlot = ToolkitState::ScalarSlot;
using QuadSlot = ToolkitState::QuadSlot;
using Store = ToolkitState::Tweens;

// The motion part of the current context's toolkit state; null without a context.
ToolkitState::Motion* motion() {
    ToolkitState* state = CurrentToolkitState();
    return state ? &state->motion : nullptr;
}

// Returns a live slot of either kind to its free list and forgets its id.
template <class Slot>
void free_slot(Store& s, ImVector<Slot>& slots, ImVector<int>& free_list, int index) {
    Slot& slot = slots[index];
    if (stamp_kind(slot.stamp) == kFree) return;
    // The entry stays in the map with value 0, which reads as no slot, until compact_map drops it.
    s.map.SetInt(slot.id, 0);
    slot.stamp = make_stamp(0, kFree);
    free_list.push_back(index);
    --s.live;
}

void free_scalar(Store& s, int index) { free_slot(s, s.scalars, s.scalar_free, index); }
void free_quad(Store& s, int index) { free_slot(s, s.quads, s.quad_free, index); }

// The scalar slot under id, or -1.
int find_scalar(const Store& s, ImGuiID id) {
    ImU32 v = ImU32(s.map.GetInt(id, 0));
    return (v == 0 || (v & kQuadBit)) ? -1 : int(v - 1);
}

int find_quad(const Store& s, ImGuiID id) {
    ImU32 v = ImU32(s.map.GetInt(id, 0));
    return (v & kQuadBit) ? int((v & ~kQuadBit) - 1) : -1;
}

// Finds the id's scalar slot or makes one resting at start. Keep the index, not a reference,
// across calls: push_back may move the pool.
int get_scalar(Store& s, ImGuiID id, ImU32 kind, float start, bool* fresh) {
    int q = find_quad(s, id);
    // Must precede the new map entry, because freeing writes 0 under this same id.
    if (q >= 0) free_quad(s, q);
    int i = find_scalar(s, id);
    *fresh = i < 0;
    if (i >= 0) {
        ScalarSlot& slot = s.scalars[i];
        // The id switched between tween and spring. The value carries on, but factor is reset, as
        // it holds a share of the duration for a tween and the velocity for a spring. The stamp
        // keeps its frame, so a slot that has stepped does not step twice.
        if (stamp_kind(slot.stamp) != kind) {
            slot.delay = slot.elapsed = 0;
            slot.stamp = make_stamp(stamp_frame(slot.stamp), kind);
            slot.factor = kind == kTween ? 1.0f : 0.0f;
            slot.from = slot.target = slot.current;
        }
        return i;
    }
    if (!s.scalar_free.empty()) {
        i = s.scalar_free.back();
        s.scalar_free.pop_back();
    } else {
        i = s.scalars.Size;
        s.scalars.push_back(ScalarSlot{});
    }
    s.scalars[i] = ScalarSlot{id, make_stamp(s.frame, kind), 0, 0, start, start, start,
                              kind == kTween ? 1.0f : 0.0f};
    s.map.SetInt(id, i + 1);
    ++s.live;
    return i;
}

int get_quad(Store& s, ImGuiID id, ImU32 kind, const float start[4], bool* fresh) {
    int c = find_scalar(s, id);
    if (c >= 0) free_scalar(s, c);
    int i = find_quad(s, id);
    *fresh = i < 0;
    if (i >= 0) {
        QuadSlot& slot = s.quads[i];
        if (stamp_kind(slot.stamp) != kind) {
            slot.delay = slot.elapsed = 0;
            slot.factor = 1;
            slot.stamp = make_stamp(stamp_frame(slot.stamp), kind);
            for (int k = 0; k < 4; ++k) slot.from[k] = slot.target[k] = slot.current[k];
        }
        return i;
    }
    if (!s.quad_free.empty()) {
        i = s.quad_free.back();
        s.quad_free.pop_back();
    } else {
        i = s.quads.Size;
        s.quads.push_back(QuadSlot{});
    }
    QuadSlot& slot = s.quads[i];
    slot = QuadSlot{};
    slot.id = id;
    slot.stamp = make_stamp(s.frame, kind);
    slot.factor = 1;
    for (int k = 0; k < 4; ++k) slot.from[k] = slot.current[k] = slot.target[k] = start[k];
    s.map.SetInt(id, int((ImU32(i) + 1) | kQuadBit));
    ++s.live;
    return i;
}

// A fresh slot that should move on the frame it is made.
template <class Slot>
void step_now(const Store& s, Slot& slot) {
    slot.stamp = make_stamp(s.frame - 1, stamp_kind(slot.stamp));
}

// Claims this frame's step; false when the slot already stepped this frame.
template <class Slot>
bool claim_step(const Store& s, Slot& slot) {
    // Later calls in the same frame read the value already reached; a different target they pass
    // is not taken up until a later frame's call.
    if (stamp_frame(slot.stamp) == s.frame) return false;
    slot.stamp = make_stamp(s.frame, stamp_kind(slot.stamp));
    return true;
}

// How much of dt advances the tween after the delay; negative while it still waits.
float consume_delay(float& delay, float dt) {
    if (delay <= 0) return dt;
    delay -= dt;
    if (delay > 0) return -1;
    // With 0.05 s of delay left and a dt of 0.25 s, the remaining 0.2 s go to the tween.
    float advance = -delay;
    delay = 0;
    return advance;
}

// The share of the duration for a retarget in flight: the way left over the length of the
// interrupted move. Turned back at 0.5 on the way from 0 to 1, it is 0.5; a tiny move still gets
// 0.2. A span near 0 takes the full duration, which avoids the division.
float retarget_factor(float left, float span, const TweenStyle& style) {
    if (style.KeepDuration || span <= 1e-6f) return 1;
    return std::clamp(left / span, 0.2f, 1.0f);
}

// Takes up a new target, spends the delay, then computes current from elapsed time between from
// and target. Callers go through claim_step first, or a second call in the frame would advance it
// again.
void step_scalar(Store& s, ScalarSlot& slot, float target, const TweenStyle& style, float duration, float dt) {
    if (target != slot.target) {
        // A slot in motion, or still waiting in its delay, turns at once; one at rest on its old
        // target waits style.Delay.
        if (slot.current != slot.target) {
            // Reads the old from and target, so it has to run before they are overwritten.
            slot.factor = retarget_factor(std::fabs(target - slot.current),
                                          std::fabs(slot.target - slot.from), style);
            slot.delay = 0;
        } else {
            slot.factor = 1;
            slot.delay = style.Delay;
        }
        slot.elapsed = 0;
        slot.from = slot.current;
        slot.target = target;
    }
    float advance = consume_delay(slot.delay, dt);
    if (advance < 0) {
        s.redraw = true;
        return;
    }
    slot.elapsed += advance;
    float span = duration * slot.factor;
    float progress = span > 0 ? slot.elapsed / span : 1;
    if (progress >= 1) {
        // Set exactly, not interpolated, because the rest test above compares current with target
        // for equality.
        slot.current = slot.target;
    } else {
        slot.current = slot.from + style.Evaluate(progress) * (slot.target - slot.from);
        s.redraw = true;
    }
}

// The largest component distance gives all four one factor, so they arrive together. Between (0,
// 0, 0, 0) and (1, 0.5, 0, 0) it is 1.
float largest_distance(const float a[4], const float b[4]) {
    float d = 0;
    for (int k = 0; k < 4; ++k) d = std::max(d, std::fabs(a[k] - b[k]));
    return d;
}

bool same4(const float a[4], const float b[4]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

void step_quad(Store& s, QuadSlot& slot, const float target[4], const TweenStyle& style, float duration,
               float dt) {
    if (!same4(target, slot.target)) {
        if (!same4(slot.current, slot.target)) {
            float span = largest_distance(slot.target, slot.from);
            slot.factor = retarget_factor(largest_distance(target, slot.current), span, style);
            slot.delay = 0;
        } else {
            slot.factor = 1;
            slot.delay = style.Delay;
        }
        slot.elapsed = 0;
        for (int k = 0; k < 4; ++k) {
            slot.from[k] = slot.current[k];
            slot.target[k] = target[k];
        }
    }
    float advance = consume_delay(slot.delay, dt);
    if (advance < 0) {
        s.redraw = true;
        return;
    }
    slot.elapsed += advance;
    float span = duration * slot.factor;
    float progress = span > 0 ? slot.elapsed / span : 1;
    if (progress >= 1) {
        for (int k = 0; k < 4; ++k) slot.current[k] = slot.target[k];
    } else {
        float e = style.Evaluate(progress);
        for (int k = 0; k < 4; ++k) slot.current[k] = slot.from[k] + e * (slot.target[k] - slot.from[k]);
        s.redraw = true;
    }
}

float scaled_duration(const MotionSettings& m, float duration) {
    if (m.DurationScale <= 0 || m.ReducedMotion) return 0;
    return m.DurationScale * duration;
}

// Under reduced motion 1 s becomes 0.5 s instead of 0, so the change stays visible; a
// DurationScale of 0 still lands at once.
float scaled_duration_essential(const MotionSettings& m, float duration) {
    if (m.DurationScale <= 0) return 0;
    float d = m.DurationScale * duration;
    return m.ReducedMotion ? d * 0.5f : d;
}

bool motion_reduced(const MotionSettings& m) { return m.ReducedMotion || m.DurationScale <= 0; }

// Duration and frame time of a style; essential motions only halve under reduced motion.
void timing(const ToolkitState::Motion& m, const TweenStyle& style, bool essential, float* duration, float* dt) {
    if (style.Unscaled) {
        *duration = style.Duration;
        *dt = m.tweens.raw_dt;
        return;
    }
    *duration = essential ? scaled_duration_essential(m.settings, style.Duration)
                          : scaled_duration(m.settings, style.Duration);
    *dt = m.tweens.scaled_dt;
}

// A new id without From appears at its target; its slot is made so that a later target has a value
// to move from. With From it starts there and takes its first step in this same call.
float tween(ImGuiID id, float target, const TweenStyle& style, bool essential) {
    ToolkitState::Motion* m = motion();
    if (!m) return target;
    Store& s = m->tweens;
    bool fresh = false;
    int i = get_scalar(s, id, kTween, style.HasFrom ? style.From[0] : target, &fresh);
    ScalarSlot& slot = s.scalars[i];
    if (fresh) {
        if (!style.HasFrom) return target;
        step_now(s, slot);
    }
    float duration, dt;
    timing(*m, style, essential, &duration, &dt);
    if (!claim_step(s, slot)) return slot.current;
    step_scalar(s, slot, target, style, duration, dt);
    return slot.current;
}

ImVec4 tween_quad(ImGuiID id, const float target[4], const TweenStyle& style) {
    ToolkitState::Motion* m = motion();
    if (!m) return ImVec4(target[0], target[1], target[2], target[3]);
    Store& s = m->tweens;
    bool fresh = false;
    int i = get_quad(s, id, kVector, style.HasFrom ? style.From : target, &fresh);
    QuadSlot& slot = s.quads[i];
    if (fresh) {
        if (!style.HasFrom) return ImVec4(target[0], target[1], target[2], target[3]);
        step_now(s, slot);
    }
    float duration, dt;
    timing(*m, style, false, &duration, &dt);
    if (claim_step(s, slot)) step_quad(s, slot, target, style, duration, dt);
    return ImVec4(slot.current[0], slot.current[1], slot.current[2], slot.current[3]);
}

void forget(Store& s, ImGuiID id) {
    int i = find_scalar(s, id);
    if (i >= 0) free_scalar(s, i);
    int q = find_quad(s, id);
    if (q >= 0) free_quad(s, q);
}

// Freed ids leave zero entries, dropped here once the map has 64 entries or more and exceeds twice
// the live count plus 32: with 100 live slots, above 232. Copying in order keeps the keys sorted
// for the map's binary search.
void compact_map(Store& s) {
    ImVector<ImGuiStorage::ImGuiStoragePair>& data = s.map.Data;
    if (data.Size < 64 || data.Size <= 2 * s.live + 32) return;
    int out = 0;
    for (int i = 0; i < data.Size; ++i) {
        if (data[i].val_i != 0) data[out++] = data[i];
    }
    data.resize(out);
}

struct Deferred {
    std::mutex mutex;
    std::vector<std::function<void()>> pending;
    std::vector<std::function<void()>> running;
};

// Process-wide, unlike the rest of the toolkit's state: other threads post here, and they have
// no library context of their own to find (the library's current context is the UI thread's).
Deferred& deferred() {
    static Deferred d;
    return d;
}

}  // namespace

// Turns progress into the share of the way covered; the negated test sends NaN to 0. Stepped
// easing holds each level until the next: 4 steps at 0.6 give floor(2.4) / 4 = 0.5.
float TweenStyle::Evaluate(float t) const {
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    if (Ease == CubicBezier) return SolveCubicBezier(Bezier[0], Bezier[1], Bezier[2], Bezier[3], t);
    if (Ease == Tessel::Steps) {
        float n = float(std::max(Steps, 1));
        return std::floor(n * t) / n;
    }
    return Tessel::Ease(Ease, t);
}

MotionSettings& GetMotionSettings() {
    ToolkitState::Motion* m = motion();
    IM_ASSERT(m && "the motion settings belong to a context: none is current");
    return m->settings;
}

float ScaledDuration(float duration, bool unscaled) {
    if (unscaled) return duration;
    const ToolkitState::Motion* m = motion();
    return scaled_duration(m ? m->settings : MotionSettings(), duration);
}

float ScaledDurationEssential(float duration, bool unscaled) {
    if (unscaled) return duration;
    const ToolkitState::Motion* m = motion();
    return scaled_duration_essential(m ? m->settings : MotionSettings(), duration);
}

bool IsMotionReduced() {
    const ToolkitState::Motion* m = motion();
    return motion_reduced(m ? m->settings : MotionSettings());
}

float Animate(ImGuiID id, float target, const TweenStyle& style) {
    return tween(id, target, style, false);
}

// Counts as essential, so reduced motion halves it rather than skipping it. The clamp cuts the
// overshoot a bezier curve can have.
float AnimateVisibility(ImGuiID id, bool visible, const TweenStyle& style) {
    return std::clamp(tween(id, visible ? 1.0f : 0.0f, style, true), 0.0f, 1.0f);
}

ImVec2 AnimateVec2(ImGuiID id, const ImVec2& target, const TweenStyle& style) {
    TweenStyle padded = style;
    padded.From[2] = padded.From[3] = 0;
    const float t[4] = {target.x, target.y, 0, 0};
    ImVec4 v = tween_quad(id, t, padded);
    return ImVec2(v.x, v.y);
}

ImVec4 AnimateVec4(ImGuiID id, const ImVec4& target, const TweenStyle& style) {
    const float t[4] = {target.x, target.y, target.z, target.w};
    return tween_quad(id, t, style);
}

// Takes duration as passed: DurationScale and reduced motion count only if the caller worked them
// in, while TimeScale acts through scaled_dt. An id without a colour slot whose target equals
// start gets none.
ImVec4 AnimateColor(ImGuiID id, const ImVec4& target, const ImVec4& start, float duration) {
    ToolkitState::Motion* m = motion();
    if (!m) return target;
    Store& s = m->tweens;
    if (!(duration > 0)) {
        forget(s, id);
        return target;
    }
    const float t[4] = {target.x, target.y, target.z, target.w};
    const float s0[4] = {start.x, start.y, start.z, start.w};
    int i = find_quad(s, id);
    if (i < 0 || stamp_kind(s.quads[i].stamp) != kColor) {
        if (same4(t, s0)) {
            if (i >= 0) free_quad(s, i);
            else forget(s, id);
            return target;
        }
        bool fresh = false;
        i = get_quad(s, id, kColor, s0, &fresh);
        step_now(s, s.quads[i]);
    }
    QuadSlot& slot = s.quads[i];
    TweenStyle style;
    style.Duration = duration;
    style.Ease = CubicOut;
    if (claim_step(s, slot)) step_quad(s, slot, t, style, duration, s.scaled_dt);
    ImVec4 out(std::clamp(slot.current[0], 0.0f, 1.0f), std::clamp(slot.current[1], 0.0f, 1.0f),
               std::clamp(slot.current[2], 0.0f, 1.0f), std::clamp(slot.current[3], 0.0f, 1.0f));
    if (same4(slot.current, t)) free_quad(s, i);
    return out;
}

// Leaves initial and comes back to it, with a slot only in between. The duration is taken as
// passed, as in AnimateColor.
float AnimateTransient(ImGuiID id, float target, float initial, float duration, int ease) {
    ToolkitState::Motion* m = motion();
    if (!m) return target;
    Store& s = m->tweens;
    if (!(duration > 0)) {
        forget(s, id);
        return target;
    }
    int i = find_scalar(s, id);
    if (i >= 0 && stamp_kind(s.scalars[i].stamp) != kTween) {
        free_scalar(s, i);
        i = -1;
    }
    if (i < 0) {
        if (find_quad(s, id) >= 0) forget(s, id);
        if (target == initial) return target;
        bool fresh = false;
        i = get_scalar(s, id, kTween, initial, &fresh);
        step_now(s, s.scalars[i]);
    }
    ScalarSlot& slot = s.scalars[i];
    TweenStyle style;
    style.Duration = duration;
    style.Ease = ease;
    if (claim_step(s, slot)) step_scalar(s, slot, target, style, duration, s.scaled_dt);
    float out = slot.current;
    // Both tests are needed: a value resting on a target away from initial must keep its slot, or
    // the next call would find none and start from initial again.
    if (out == target && target == initial) free_scalar(s, i);
    return out;
}

// Keeps the velocity in factor, so a new target bends the motion without a jump in speed. Unless
// the style is unscaled, reduced motion or a DurationScale of 0 puts it on the target at rest.
float AnimateSpring(ImGuiID id, float target, const SpringStyle& style) {
    ToolkitState::Motion* motion_state = motion();
    if (!motion_state) return target;
    Store& s = motion_state->tweens;
    bool fresh = false;
    int i = get_scalar(s, id, kSpring, style.HasFrom ? style.From : target, &fresh);
    ScalarSlot& slot = s.scalars[i];
    if (fresh) {
        if (!style.HasFrom) return target;
        step_now(s, slot);
    }
    if (!claim_step(s, slot)) return slot.current;
    slot.target = target;
    const MotionSettings& m = motion_state->settings;
    float dt;
    if (style.Unscaled) {
        dt = std::min(s.raw_dt, 0.1f);
    } else if (m.DurationScale <= 0 || m.ReducedMotion) {
        slot.current = target;
        slot.factor = 0;
        return target;
    } else {
        // The cap comes before the division: a 1 s frame counts as 0.1 s, and with DurationScale 2
        // as 0.05 s, which plays the spring at half speed.
        dt = std::min(s.scaled_dt, 0.1f) / m.DurationScale;
    }
    // Fixed substeps keep the integration stable whatever the frame time; the small
    // allowance keeps 0.1 s at 24 steps despite float rounding.
    int n = int(std::ceil(double(dt) * 240.0 - 1e-4));
    // The lower bound covers a dt of 0, which would divide by zero below; the upper one limits the
    // work of a frame when a small DurationScale stretches dt.
    n = std::clamp(n, 1, 64);
    const float h = dt / float(n);
    const float mass = std::max(style.Mass, 0.0001f);
    float x = slot.current, v = slot.factor;
    for (int k = 0; k < n; ++k) {
        // Velocity first, then position with the new velocity; moving by the old one would add
        // energy to the swing.
        v += (-style.Stiffness * (x - target) - style.Damping * v) / mass * h;
        x += v * h;
    }
    // Both must be small: velocity passes 0 at the far end of a swing, and distance does at each
    // crossing of the target. Landing exactly also ends the redraw requests.
    if (std::fabs(x - target) < style.RestThreshold && std::fabs(v) < style.RestThreshold) {
        x = target;
        v = 0;
    } else {
        s.redraw = true;
    }
    slot.current = x;
    slot.factor = v;
    return x;
}

void ForgetAnimation(ImGuiID id) {
    if (ToolkitState::Motion* m = motion()) forget(m->tweens, id);
}

// A repeating phase taken from the context's clock, so no slot is needed: time 0.5, period 2 and
// offset 0.1 give 0.35. When frozen it is the offset's own fraction; floor makes -0.25 into 0.75.
float LoopPhase(float period, float offset, bool freeze_when_reduced) {
    if (!(period > 0)) return 0;
    ToolkitState::Motion* m = motion();
    if (!m || (freeze_when_reduced && motion_reduced(m->settings))) return float(offset - std::floor(offset));
    if (m->settings.TimeScale > 0) m->tweens.redraw = true;
    double v = m->tweens.time / double(period) + double(offset);
    return float(v - std::floor(v));
}

double GetAnimationTime() {
    const ToolkitState::Motion* m = motion();
    return m ? m->tweens.time : 0.0;
}

void RequestRedraw() {
    if (ToolkitState::Motion* m = motion()) m->tweens.redraw = true;
}

// Reports what was requested before the latest AnimationNewFrame; requests made since then show
// after the next one.
bool WantsRedraw() {
    const ToolkitState::Motion* m = motion();
    return m && m->tweens.redraw_prev;
}

void SetAnimationFrameTime(float seconds) {
    if (ToolkitState::Motion* m = motion()) m->tweens.frame_override = seconds;
}

int AdaptiveLevel() {
    const ToolkitState::Motion* m = motion();
    return m ? m->tweens.level : 0;
}

bool IsOnBattery() {
    const ToolkitState::Motion* m = motion();
    return m && m->tweens.on_battery;
}

double FrameWallStart() {
    const ToolkitState::Motion* m = motion();
    return m ? m->tweens.wall_start : 0.0;
}

int LiveAnimationSlots() {
    const ToolkitState::Motion* m = motion();
    return m ? m->tweens.live : 0;
}

// Call once per frame, before the animate functions: a slot steps only when the frame number has
// changed, and they read the times set here.
void AnimationNewFrame() {
    ToolkitState::Motion* motion_state = motion();
    if (!motion_state) return;
    Store& s = motion_state->tweens;
    MotionSettings& m = motion_state->settings;
    s.redraw_prev = s.redraw;
    s.redraw = false;
    s.frame = (s.frame + 1) & kFrameMask;

    float dt = s.frame_override;
    if (dt < 0) dt = ImGui::GetIO().DeltaTime;
    if (!(dt > 0)) dt = 0;
    s.raw_dt = dt;
    s.scaled_dt = std::max(m.TimeScale, 0.0f) * dt;
    s.time += s.scaled_dt;
    if (m.FollowSystemMotion) {
        // Raw time, so polling goes on when TimeScale is 0. About once a second the answer
        // overwrites ReducedMotion, so a value set by hand does not last while FollowSystemMotion
        // is on.
        s.system_countdown -= dt;
        if (s.system_countdown <= 0) {
            s.system_countdown = 1;
            m.ReducedMotion = m.SystemMotionOverride >= 0 ? m.SystemMotionOverride != 0
                                                          : SystemPrefersReducedMotion();
        }
    } else {
        s.system_countdown = 0;
    }
    if (!m.DisablePowerCheck) {
        s.power_countdown -= dt;
        if (s.power_countdown <= 0) {
            s.power_countdown = 2;
            s.on_battery = m.PowerOverride >= 0 ? m.PowerOverride != 0 : SystemOnBattery();
        }
    }

    // One second over budget raises the level, up to 2; three seconds below 60 % of the budget
    // lower it, down to AdaptiveMinLevel. Each side restarts the other's timer and the band
    // between restarts both, so the level does not flip back and forth. A budget of 0.016 s puts
    // the lower mark at 0.0096 s.
    if (m.AdaptiveQuality) {
        s.level = std::max(s.level, m.AdaptiveMinLevel);
        float ft = m.ReportedFrameTime >= 0 ? m.ReportedFrameTime : dt;
        if (ft > 0 && ft <= 0.5f && dt > 0) {
            // A negative smoothed means no sample yet, so the first is taken whole. Later ones
            // weigh more the longer the frame: about 0.067 at 1/60 s, 1 from 0.25 s on.
            s.smoothed = s.smoothed < 0 ? ft : s.smoothed + std::min(4 * dt, 1.0f) * (ft - s.smoothed);
            const float budget = std::max(m.FrameBudget, 0.001f);
            if (s.smoothed > budget) {
                s.under_budget = 0;
                s.over_budget += dt;
                if (s.over_budget >= 1) {
                    s.over_budget = 0;
                    s.level = std::min(s.level + 1, 2);
                }
            } else {
                s.over_budget = 0;
                if (s.smoothed < 0.6f * budget) {
                    s.under_budget += dt;
                    if (s.under_budget >= 3) {
                        s.under_budget = 0;
                        s.level = std::max(s.level - 1, m.AdaptiveMinLevel);
                    }
                } else {
                    s.under_budget = 0;
                }
            }
        }
    } else {
        s.level = m.AdaptiveMinLevel;
        s.over_budget = s.under_budget = 0;
    }
    // A reported time serves one frame; unless it is set again, the next frame uses dt.
    m.ReportedFrameTime = -1;

    s.wall_start = std::chrono::duration<double>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();

    // Frees slots that have not stepped for 60 frames. The masked difference holds across the
    // counter's wrap: frame 5 against stamp 0xFFFFFD is 8 frames. Freeing only marks a slot, so
    // indices stay put during the loop.
    for (int i = 0; i < s.scalars.Size; ++i) {
        ImU32 stamp = s.scalars[i].stamp;
        if (stamp_kind(stamp) != kFree && ((s.frame - stamp_frame(stamp)) & kFrameMask) >= kSlotLifetime)
            free_scalar(s, i);
    }
    for (int i = 0; i < s.quads.Size; ++i) {
        ImU32 stamp = s.quads[i].stamp;
        if (stamp_kind(stamp) != kFree && ((s.frame - stamp_frame(stamp)) & kFrameMask) >= kSlotLifetime)
            free_quad(s, i);
    }
    compact_map(s);
}

// Other threads may call this. An empty call is dropped here because invoking it in FlushDeferred
// would throw.
void PostDeferred(std::function<void()> call) {
    if (!call) return;
    Deferred& d = deferred();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.pending.push_back(std::move(call));
}

void FlushDeferred() {
    Deferred& d = deferred();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        std::swap(d.pending, d.running);
    }
    // Runs outside the lock, since a call may post again and the mutex is not recursive; what it
    // posts waits in pending for the next flush. A call must not flush itself, as that would swap
    // the vector under this loop.
    for (auto& call : d.running) call();
    d.running.clear();
}

}  // namespace Tessel
