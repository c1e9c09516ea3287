// Window-level motions reached through the library's frame hooks: ghosts of closing windows, the
// dim that outlives a closed modal, the navigation highlight glide, wheel glides and drag
// scrolling with fling and rubber band.
#include "Engine/UI/Motion/window_motion.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/imgui_compat.h"
#include "Engine/UI/toolkit_state.h"

namespace Tessel {
namespace compat = eng::imgui_compat;

namespace {

using Ghost = ToolkitState::Ghost;
using Glide = ToolkitState::Glide;
using DragScroll = ToolkitState::DragScroll;
using ContextMotion = ToolkitState::Windows;
// States of a drag: a press waits in kPressed until it moves far enough, then follows the pointer
// in kDragging. Release leads to kFlinging, which runs until speed and overscroll are gone and
// then returns to kIdle.
constexpr int kIdle = ToolkitState::kIdle;
constexpr int kPressed = ToolkitState::kPressed;
constexpr int kDragging = ToolkitState::kDragging;
constexpr int kFlinging = ToolkitState::kFlinging;

// The window motions of the current context (the one whose frame hooks run); null without one.
ContextMotion* current_motion() {
    ToolkitState* state = CurrentToolkitState();
    return state ? &state->motion.windows : nullptr;
}

// A ghost owns the draw lists cloned for it. Clearing both vectors keeps them the same length and
// makes a second call harmless.
void free_ghost(Ghost& g) {
    for (ImDrawList* dl : g.lists) compat::delete_draw_list(dl);
    g.lists.clear();
    g.alphas.clear();
}

// Writes the duration even when it returns false. A true result guarantees that it is above zero,
// which run_glides relies on when it divides by it.
bool smoothing_on(float& duration) {
    const MotionSettings& m = GetMotionSettings();
    duration = ScaledDuration(m.ScrollDuration);
    return m.AnimateScrolling && duration > 0;
}

// Seconds of motion time in this frame. A negative time scale counts as paused, so motions cannot
// run backwards.
float frame_step() { return std::max(GetMotionSettings().TimeScale, 0.0f) * ImGui::GetIO().DeltaTime; }

// ---- Wheel glide ----

void queue_wheel(ContextMotion& cm, int axis, float wheel) {
    ImGuiWindow* w = compat::hovered_window();
    compat::ScrollState st{};
    // As the library does: a child that cannot scroll passes the wheel to its parent.
    while (w && compat::scroll_state(w, st) && st.child && (st.scroll_max[axis] == 0 || !st.wheel))
        w = compat::parent_window(w);
    if (!w || !compat::scroll_state(w, st) || !st.wheel) return;
    // One notch is two lines of text, or 67 percent of the view if that is smaller: a view of 300
    // with a font size of 13 gives min(201, 26) = 26 pixels.
    const float step = std::trunc(std::min(0.67f * st.inner[axis], 2 * st.font_size));
    Glide& gl = cm.glides[w];
    // FLT_MAX marks an axis without a glide. Notches that arrive during a glide add to its target,
    // not to the current scroll, so two quick notches of 26 travel 52 in full. The range is
    // applied later, in run_glides.
    const float base = gl.target[axis] != FLT_MAX ? gl.target[axis] : st.scroll[axis];
    gl.target[axis] = base - step * wheel;
    // The bit lets run_glides accept the axis this frame, before there is a last position of its
    // own to compare with.
    gl.request |= 1 << axis;
}

void run_glides(ContextMotion& cm) {
    float d = 0;
    const bool on = smoothing_on(d);
    const float k = frame_step();
    for (auto it = cm.glides.begin(); it != cm.glides.end();) {
        Glide& gl = it->second;
        compat::ScrollState st{};
        // A window that is gone or was not active drops its glide. Erasing returns the next
        // iterator, so the loop must not advance as well.
        if (!compat::scroll_state(it->first, st) || !st.was_active) {
            it = cm.glides.erase(it);
            continue;
        }
        for (int axis = 0; axis < 2; ++axis) {
            if (gl.target[axis] == FLT_MAX) continue;
            const bool requested = (gl.request >> axis) & 1;
            const float s = st.scroll[axis];
            // Without a fresh notch, a glide goes on just while the scroll is exactly where the
            // last step left it and no other scroll target is set.
            if (!(on && (requested || (!st.target_set && s == gl.last[axis])))) {
                gl.target[axis] = FLT_MAX;  // something else moved the view: its result stands
                continue;
            }
            const float m = std::clamp(gl.target[axis], 0.0f, std::max(st.scroll_max[axis], 0.0f));
            // Covers 95 percent of the remaining distance in one duration, whatever the frame
            // rate. A frame of a quarter of the duration covers 1 - 0.05^0.25, about 53 percent,
            // so 100 pixels to go gives a step of about 53.
            float step = (1 - std::pow(0.05f, k / d)) * (m - s);
            // Near the end the step would round to nothing and the glide would stall, so it moves
            // at least one pixel.
            if (std::fabs(step) < 1) step = m > s ? 1.0f : -1.0f;
            const float next = std::trunc(s + step + 0.5f);
            float result;
            // Reaching or passing the target lands exactly on it and ends the axis, so the
            // one-pixel minimum cannot make the view swing back and forth.
            if (s == m || (m > s ? next >= m : next <= m)) {
                result = m;
                gl.target[axis] = FLT_MAX;
            } else {
                result = next;
                RequestRedraw();
            }
            compat::set_scroll(it->first, axis, result);
            // Remembered so that the next frame can tell its own movement from someone else's.
            gl.last[axis] = result;
        }
        // A request counts for one frame; kept longer, it would override a scroll made by other
        // code.
        gl.request = 0;
        if (gl.target[0] == FLT_MAX && gl.target[1] == FLT_MAX) it = cm.glides.erase(it);
        else ++it;
    }
}

// ---- Drag scrolling ----

// The window or a parent up to the first that is not a child that can scroll along axis.
ImGuiWindow* find_scrollable(ImGuiWindow* w, int axis) {
    compat::ScrollState st{};
    while (w && compat::scroll_state(w, st)) {
        if (st.was_active && st.scroll_max[axis] > 0 && st.wheel) return w;
        // The climb ends at a window that is not a child, so a drag inside a popup does not reach
        // the window that opened it.
        if (!st.child) break;
        w = compat::parent_window(w);
    }
    return nullptr;
}

// Touch input needs just the two general switches. A mouse needs its own setting too, since
// dragging with it also selects and moves things.
bool drag_scroll_enabled() {
    const MotionSettings& m = GetMotionSettings();
    return m.DragScroll && m.AnimateScrolling && (compat::pointer_touch() || m.DragScrollWithMouse);
}

// Leaves the scroll where it is and drops the motion on top of it, including any overscroll still
// showing.
void stop_drag(DragScroll& ds) {
    ds.overscroll[0] = ds.overscroll[1] = 0;
    ds.window = nullptr;
    ds.candidate = nullptr;
    ds.velocity[0] = ds.velocity[1] = 0;
    ds.state = kIdle;
}

// Runs once per frame. ds.pos is the unclamped position: its part within range becomes the
// window's scroll, and the excess becomes the rubber-band offset. The steps form one else-if
// chain, so a change of state takes effect in the next frame, while step 6 shows the result in
// this one.
void run_drag_scroll(DragScroll& ds) {
    if (!drag_scroll_enabled()) {
        if (ds.state != kIdle || ds.window) stop_drag(ds);
        return;
    }
    const MotionSettings& m = GetMotionSettings();
    const ImGuiIO& io = ImGui::GetIO();
    const float k = frame_step();
    compat::ScrollState st{};

    // 1. Released when the window went away or something else scrolled it.
    if (ds.window) {
        // A difference of one pixel is tolerated, so rounding of the stored scroll does not look
        // like another source of movement.
        if (!compat::scroll_state(ds.window, st) || !st.was_active ||
            std::fabs(st.scroll[0] - ds.last_scroll[0]) > 1 || std::fabs(st.scroll[1] - ds.last_scroll[1]) > 1)
            stop_drag(ds);
    }
    // 2. Press.
    if (io.MouseClicked[0]) {
        // A press catches a moving view. Within range the window is let go; past an edge it is
        // kept, so the stretched view stays where the finger stopped it.
        if (ds.state == kFlinging) {
            ds.velocity[0] = ds.velocity[1] = 0;
            if (ds.overscroll[0] == 0 && ds.overscroll[1] == 0) stop_drag(ds);
        }
        // These assignments must follow stop_drag, which resets the state and the candidate.
        ds.state = kPressed;
        ds.candidate = compat::hovered_window();
        ds.press[0] = io.MouseClickedPos[0].x;
        ds.press[1] = io.MouseClickedPos[0].y;
    } else if (ds.state == kPressed) {
        // 3. Pressed: becomes a drag past twice the library's threshold.
        if (!io.MouseDown[0]) {
            // A press that caught a fling past the edge lets the edge spring back.
            ds.state = (ds.window && (ds.overscroll[0] != 0 || ds.overscroll[1] != 0)) ? kFlinging : kIdle;
        } else {
            const float dx = io.MousePos.x - ds.press[0], dy = io.MousePos.y - ds.press[1];
            // Squared lengths are compared, which avoids a root. With a threshold of 6 the limit
            // is 12: a move of 10 by 7 gives 149 against 144 and becomes a drag.
            const float limit = 2 * io.MouseDragThreshold;
            if (dx * dx + dy * dy > limit * limit) {
                // The stronger direction decides which window is picked. Once dragging, that
                // window follows the pointer on both axes it can scroll.
                ImGuiWindow* found = find_scrollable(ds.candidate, std::fabs(dx) > std::fabs(dy) ? 0 : 1);
                if (found && !compat::drag_scroll_blocked(found)) {
                    compat::clear_active_id();  // cancels the press of the item under the finger
                    // When the drag resumes on the window it caught past the edge, its position
                    // and overscroll are kept, so the view does not jump.
                    if (found != ds.window) {
                        compat::scroll_state(found, st);
                        ds.window = found;
                        for (int a = 0; a < 2; ++a) {
                            // Starts from the current scroll, so the distance used to pass the
                            // threshold is not applied as a sudden jump.
                            ds.pos[a] = ds.last_scroll[a] = st.scroll[a];
                            ds.velocity[a] = ds.overscroll[a] = 0;
                        }
                    }
                    ds.state = kDragging;
                } else {
                    ds.state = kIdle;
                    if (ds.window) stop_drag(ds);
                }
            }
        }
    } else if (ds.state == kDragging) {
        // 4. Follow the pointer and keep a smoothed velocity for the fling.
        if (io.MouseDown[0] && compat::scroll_state(ds.window, st)) {
            // Smooths over about 0.05 s regardless of frame rate. When time is paused the blend is
            // 0 and the velocity is left alone.
            const float blend = k > 0 ? 1 - std::exp(-k / 0.05f) : 0;
            const float delta[2] = {io.MouseDelta.x, io.MouseDelta.y};
            for (int a = 0; a < 2; ++a) {
                if (!(st.scroll_max[a] > 0)) continue;
                // The content follows the finger, so the scroll moves against the pointer. The
                // value is not clamped, which is how a pull past the edge builds up.
                ds.pos[a] -= delta[a];
                // Velocity is in pixels per second. Moving -10 pixels in 0.02 s aims at 500; with
                // a blend of 0.33, one frame from standstill reaches about 165.
                ds.velocity[a] += ((k > 0 ? -delta[a] / k : 0) - ds.velocity[a]) * blend;
            }
        } else {
            ds.state = kFlinging;
        }
    } else if (ds.state == kFlinging && compat::scroll_state(ds.window, st)) {
        // 5. Fling with friction; past an edge the view springs back.
        bool rest = true;
        for (int a = 0; a < 2; ++a) {
            const float hi = std::max(st.scroll_max[a], 0.0f);
            if (k > 0) {
                ds.pos[a] += ds.velocity[a] * k;
                const float p = std::clamp(ds.pos[a], 0.0f, hi);
                if (ds.pos[a] != p) {
                    // True while the view is still moving away from the range: before the start
                    // with negative speed, or past the end with positive speed.
                    const bool outward = (ds.pos[a] < p) == (ds.velocity[a] < 0) && ds.velocity[a] != 0;
                    bool wait = false;
                    if (outward) {
                        // Outward speed is braked hard, and the spring waits until it falls below
                        // 30 pixels per second. Pulling back sooner would fight the fling and make
                        // it jerk at the edge.
                        ds.velocity[a] *= std::exp(-30 * k);
                        wait = std::fabs(ds.velocity[a]) >= 30;
                    } else {
                        ds.velocity[a] *= std::exp(-4 * m.DragFriction * k);
                    }
                    if (!wait) {
                        // Closes 95 percent of the gap to the edge in one return time. The lower
                        // bound of 0.01 keeps a zero setting from dividing by zero.
                        ds.pos[a] = p + (ds.pos[a] - p) * std::pow(0.05f, k / std::max(0.01f, m.OverscrollReturnTime));
                        // The exponential approach would not arrive by itself, so the last half
                        // pixel is snapped; otherwise the fling would not come to rest.
                        if (std::fabs(ds.pos[a] - p) < 0.5f) {
                            ds.pos[a] = p;
                            ds.velocity[a] = 0;
                        }
                    }
                } else {
                    ds.velocity[a] *= std::exp(-m.DragFriction * k);
                }
                // Friction alone just approaches zero, so a speed below 4 pixels per second counts
                // as stopped.
                if (std::fabs(ds.velocity[a]) < 4) ds.velocity[a] = 0;
            }
            if (ds.velocity[a] != 0 || ds.pos[a] < 0 || ds.pos[a] > hi) rest = false;
        }
        if (rest) ds.state = kIdle;  // shown once more below, then let go
    }

    // 6. Show it: the scroll within range, the rest as a rubber-band offset.
    if (ds.window && (ds.state == kDragging || ds.state == kFlinging || ds.state == kIdle) &&
        compat::scroll_state(ds.window, st)) {
        // kPressed does not get here, so while a finger holds a caught view, its last scroll and
        // overscroll stay as they are.
        for (int a = 0; a < 2; ++a) {
            if (!(st.scroll_max[a] > 0)) continue;
            const float p = std::clamp(ds.pos[a], 0.0f, st.scroll_max[a]);
            // With no resistance set there is no rubber band, and pos is pinned to the range so
            // that no hidden excess has to be dragged back.
            if (m.OverscrollResistance <= 0) ds.pos[a] = p;
            const float target = std::trunc(p + 0.5f);
            compat::set_scroll(ds.window, a, target);
            // Step 1 of the next frame compares against this value to notice scrolling from
            // elsewhere.
            ds.last_scroll[a] = target;
            const float size = st.inner[a], over = ds.pos[a] - p;
            float o = 0;
            // The offset grows ever more slowly and stays below the view's size. A pull of 100
            // with resistance 0.5 in a view of 400 gives (1 - 1 / 1.125) * 400, about 44 pixels.
            if (size > 0 && m.OverscrollResistance > 0 && over != 0)
                o = (over < 0 ? -1.0f : 1.0f) * (1 - 1 / (std::fabs(over) * m.OverscrollResistance / size + 1)) * size;
            ds.overscroll[a] = std::trunc(o + 0.5f);
        }
        RequestRedraw();
        if (ds.state == kIdle) stop_drag(ds);
    }
}

// ---- Navigation highlight ----

void nav_glide() {
    const MotionSettings& m = GetMotionSettings();
    if (!m.AnimateNavCursor || !(m.NavCursorDuration > 0)) return;
    compat::NavCursor nc{};
    if (!compat::nav_cursor(nc)) return;
    TweenStyle style;
    style.Duration = m.NavCursorDuration;
    style.Ease = CubicOut;
    const ImVec4 target(nc.rect[0], nc.rect[1], nc.rect[2], nc.rect[3]);
    // Keyed by window, so moving the highlight to another window does not sweep it across the
    // screen. The rectangle is relative to the window's origin, which is added back when drawing,
    // so moving the window does not count as motion.
    const ImVec4 r = AnimateVec4(MotionKey(nc.window_id, kSeedNav), target, style);
    const bool moving = std::fabs(r.x - target.x) >= 0.5f || std::fabs(r.y - target.y) >= 0.5f ||
                        std::fabs(r.z - target.z) >= 0.5f || std::fabs(r.w - target.w) >= 0.5f;
    if (!moving) return;  // at rest the library's own highlight is the one shown
    ImDrawList* dl = compat::window_draw_list(nc.window);
    if (!dl) return;
    // The library's geometry: 2 pixels thick, 3 pixels outside the item.
    const float thickness = 2, distance = 3 + thickness * 0.5f;
    // An item whose left edge is at 10 gets 10 - 4 + 1 = 7, that is, 3 pixels outside it.
    ImVec2 lo(nc.origin[0] + r.x - distance + thickness * 0.5f, nc.origin[1] + r.y - distance + thickness * 0.5f);
    ImVec2 hi(nc.origin[0] + r.z + distance - thickness * 0.5f, nc.origin[1] + r.w + distance - thickness * 0.5f);
    // The ring lies outside the item, so the clip is widened by the same distance and replaces the
    // current one; intersecting would cut the ring off at the item's edge.
    dl->PushClipRect(ImVec2(nc.clip[0] - distance, nc.clip[1] - distance),
                     ImVec2(nc.clip[2] + distance, nc.clip[3] + distance), false);
    dl->AddRect(lo, hi, ImGui::GetColorU32(ImGuiCol_NavHighlight), nc.rounding, 0, thickness);
    dl->PopClipRect();
    RequestRedraw();
}

}  // namespace

void window_motion::NewFrameStart(ImGuiContext*) {
    ContextMotion* found = current_motion();
    if (!found) return;
    ContextMotion& cm = *found;
    ImGuiIO& io = ImGui::GetIO();
    cm.wheel_taken = false;
    float d = 0;
    // With Ctrl held the wheel is left to the library, which may use it for other things than
    // scrolling.
    if (!smoothing_on(d) || io.KeyCtrl || (io.MouseWheel == 0 && io.MouseWheelH == 0)) return;
    // The library would jump by a whole step inside NewFrame; the glide applies it instead.
    cm.wheel[0] = io.MouseWheelH;
    cm.wheel[1] = io.MouseWheel;
    // Both values are saved first and restored in NewFrameEnd, so the library sees no wheel in
    // between and application code still does.
    io.MouseWheelH = io.MouseWheel = 0;
    cm.wheel_taken = true;
}

void window_motion::NewFrameEnd(ImGuiContext*) {
    ContextMotion* found = current_motion();
    if (!found) return;
    ContextMotion& cm = *found;
    ImGuiIO& io = ImGui::GetIO();
    const MotionSettings& m = GetMotionSettings();

    if (cm.wheel_taken) {
        io.MouseWheelH = cm.wheel[0];
        io.MouseWheel = cm.wheel[1];
        cm.wheel_taken = false;
        // Shift turns the vertical wheel into a horizontal one: MouseWheel = 1 with Shift gives wy
        // = 0 and wx = 1.
        const float wy = (io.MouseWheel != 0 && !io.KeyShift) ? io.MouseWheel : 0;
        const float wx = (io.MouseWheelH != 0 && !io.KeyShift) ? io.MouseWheelH
                         : (io.MouseWheel != 0 && io.KeyShift) ? io.MouseWheel
                                                                : 0;
        if (wy != 0) queue_wheel(cm, 1, wy);
        if (wx != 0) queue_wheel(cm, 0, wx);
    }
    // Runs after the wheel is queued, so a new notch already moves the view in this frame.
    run_glides(cm);
    run_drag_scroll(cm.drag);

    // The dim behind a closed modal fades over its own duration instead of the library's rate.
    if (compat::modal_dim_held()) {
        // While a modal holds the dim, the library's ratio is copied, so the fade later starts
        // from the strength that was on screen.
        cm.dim_ratio = compat::dim_ratio();
    } else {
        const float d = ScaledDurationEssential(m.DimFadeDuration);
        if (m.AnimateWindows && cm.dim_last != 0 && d > 0) {
            // A linear fade: a frame of 0.02 s with a duration of 0.1 s takes off 0.2.
            cm.dim_ratio -= std::max(m.TimeScale, 0.0f) * io.DeltaTime / d;
        } else {
            cm.dim_ratio = compat::dim_ratio();
        }
        if (cm.dim_ratio <= 0) {
            cm.dim_ratio = 0;
            // Zero means there is no dim left to fade, which returns control to the library's
            // ratio and stops the drawing in RenderWindowGhosts.
            cm.dim_last = 0;
        }
        // Written back every frame without a held dim, so that the library's own fade rate does
        // not show through.
        compat::set_dim_ratio(cm.dim_ratio);
    }
}

void window_motion::EndFrameEnd(ImGuiContext*) {
    // A press on the empty space of a scrollable window focuses it; it does not start a move.
    const ContextMotion* cm = current_motion();
    if (!cm) return;
    const DragScroll& ds = cm->drag;
    // Acts in the frame of the click itself, after NewFrameEnd has recorded the candidate and
    // before the library's window move can carry on.
    if (ds.state != kPressed || !drag_scroll_enabled() || !ImGui::GetIO().MouseClicked[0]) return;
    if (find_scrollable(ds.candidate, 0) || find_scrollable(ds.candidate, 1))
        compat::cancel_empty_space_move(ds.candidate);
}

void window_motion::RenderStart(ImGuiContext*) {
    ContextMotion* found = current_motion();
    if (!found) return;
    ContextMotion& cm = *found;
    // The colour is recorded while the modal is visible, because the fade after closing needs it
    // when the modal is gone.
    if (compat::modal_visible())
        cm.dim_last = ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg]);
    // The scroll itself stays within range, so overscroll is shown by shifting the window's
    // contents. The signs are reversed because scrolling further down moves the contents up.
    const DragScroll& ds = cm.drag;
    if (ds.window && (ds.overscroll[0] != 0 || ds.overscroll[1] != 0))
        compat::shift_window_contents(ds.window, -ds.overscroll[0], -ds.overscroll[1]);
    nav_glide();
}

void window_motion::RenderEnd(ImGuiContext*) { RenderWindowGhosts(); }

// The ghosts and the dim list are owned here, and draw lists held as plain pointers are not
// released with their vectors.
ToolkitState::Windows::~Windows() {
    for (Ghost& g : ghosts) free_ghost(g);
    compat::delete_draw_list(dim_list);
}

// Must run after the library has filled its draw data, since the dim and the ghosts are appended
// to it. The dim goes in first, so ghosts are drawn over it.
void RenderWindowGhosts() {
    ContextMotion* found = current_motion();
    if (!found) return;
    ContextMotion& cm = *found;
    const MotionSettings& m = GetMotionSettings();
    const int frame = ImGui::GetFrameCount();
    const double time = compat::library_time();

    // 1. A window drawn last frame and not this one leaves a ghost of its last drawing.
    std::vector<compat::RootWindow>& roots = cm.roots;
    compat::root_windows(roots);
    const float d = ScaledDurationEssential(m.WindowCloseDuration);
    if (m.AnimateWindows && d > 0) {
        for (const compat::RootWindow& r : roots) {
            if (r.active || r.fallback) continue;
            auto it = cm.last_rendered.find(r.id);
            // Requires that the window was drawn in exactly the previous frame; one that closed
            // earlier has no fresh drawing to fade.
            if (it == cm.last_rendered.end() || it->second + 1 != frame) continue;
            Ghost g;
            compat::clone_last_drawn(r.window, g.lists);
            if (g.lists.empty()) continue;
            g.start = time;
            g.duration = d;
            g.id = r.id;
            for (ImDrawList* dl : g.lists) {
                // The original alphas are kept because the fade rewrites the vertex colours.
                // Scaling the already faded values would compound the fade and its rounding.
                std::vector<std::uint8_t> a(size_t(dl->VtxBuffer.Size));
                for (int i = 0; i < dl->VtxBuffer.Size; ++i)
                    a[size_t(i)] = std::uint8_t(dl->VtxBuffer[i].col >> IM_COL32_A_SHIFT);
                g.alphas.push_back(std::move(a));
            }
            cm.ghosts.push_back(std::move(g));
            // Cannot match a frame number again, so one closing leaves one ghost until the window
            // is drawn anew.
            it->second = -1;
        }
    }
    // Comes after the search for closed windows, which has to see the records as the previous
    // frame left them.
    for (const compat::RootWindow& r : roots) {
        if (r.visible) cm.last_rendered[r.id] = frame;
    }

    // 2. The dim of a modal that closed, over everything, fading out.
    if (cm.dim_last != 0 && cm.dim_ratio > 0 && !compat::modal_visible()) {
        if (!cm.dim_list) cm.dim_list = compat::new_draw_list("##MotionDim");
        compat::reset_draw_list(cm.dim_list);
        ImVec4 c = ImGui::ColorConvertU32ToFloat4(cm.dim_last);
        // Combines the colour's own alpha, the remaining ratio and the global alpha: 0.35 at a
        // ratio of 0.5 and full global alpha gives 0.175.
        c.w = std::min(c.w * cm.dim_ratio * ImGui::GetStyle().Alpha, 1.0f);
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        cm.dim_list->AddRectFilled(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y),
                                   ImGui::ColorConvertFloat4ToU32(c));
        compat::append_to_draw_data(cm.dim_list);
        RequestRedraw();
    }

    // 3. Ghosts fade out, and go when their time is up or their window is back.
    for (size_t i = 0; i < cm.ghosts.size();) {
        Ghost& g = cm.ghosts[i];
        const float t = float(time - g.start) * std::max(m.TimeScale, 0.0f) / (g.duration > 0 ? g.duration : 1);
        // A window that is active again replaces its ghost at once, so the two are not drawn on
        // top of each other.
        if (t >= 1 || compat::window_active(g.id)) {
            free_ghost(g);
            // Erasing moves the next ghost into this index, so i is not advanced.
            cm.ghosts.erase(cm.ghosts.begin() + std::ptrdiff_t(i));
            continue;
        }
        const float keep = 1 - Ease(QuadOut, t);
        for (size_t l = 0; l < g.lists.size(); ++l) {
            ImDrawList* dl = g.lists[l];
            for (int v = 0; v < dl->VtxBuffer.Size; ++v) {
                // Computed from the stored alpha: 200 with keep at 0.5 gives 100, and the colour
                // bits stay as they were.
                const ImU32 a = ImU32(std::lround(float(g.alphas[l][size_t(v)]) * keep));
                dl->VtxBuffer[v].col = (dl->VtxBuffer[v].col & ~IM_COL32_A_MASK) | (a << IM_COL32_A_SHIFT);
            }
            compat::append_to_draw_data(dl);
        }
        RequestRedraw();
        ++i;
    }
}

void StopDragScroll() {
    // Does nothing when there is no toolkit state. The view keeps its current scroll and loses any
    // fling or overscroll.
    if (ContextMotion* cm = current_motion()) stop_drag(cm->drag);
}

}  // namespace Tessel
