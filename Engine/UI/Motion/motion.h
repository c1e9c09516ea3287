#pragma once
// The animation engine of the UI: easing curves, colour blending, the tween store that lets
// immediate-mode code animate values keyed by id, the global motion settings, and the motions of
// the library's own windows and widgets. UI thread only, with the UI context current, between
// the library's NewFrame and Render (except PostDeferred, which any thread may call).
#include <imgui.h>

#include <cstdint>
#include <functional>

struct ImGuiContext;
struct ImGuiWindow;
struct ImDrawList;

namespace Tessel {

// ---- Easing curves -------------------------------------------------------------------------

// Kind numbers; any other number behaves as Linear.
enum EaseKind : int {
    Linear = 0,
    QuadIn = 1,
    QuadOut = 2,
    QuadInOut = 3,
    CubicIn = 4,
    CubicOut = 5,
    CubicInOut = 6,
    ExpoOut = 7,
    CircOut = 8,
    BackOut = 9,
    ElasticOut = 10,
    BounceOut = 11,
    SineIn = 12,
    SineOut = 13,
    SineInOut = 14,
    QuartIn = 15,
    QuartOut = 16,
    QuartInOut = 17,
    QuintIn = 18,
    QuintOut = 19,
    QuintInOut = 20,
    ExpoIn = 21,
    ExpoInOut = 22,
    CircIn = 23,
    CircInOut = 24,
    BackIn = 25,
    BackInOut = 26,
    ElasticIn = 27,
    ElasticInOut = 28,
    BounceIn = 29,
    BounceInOut = 30,
    CubicBezier = 31,  // (0.25, 0.1, 0.25, 1.0) here; a tween style brings its own points
    Steps = 32,        // 4 steps here; a tween style brings its own count
    EaseKindCount = 33,
};

// Exactly 0 for t <= 0 and exactly 1 for t >= 1, whatever the kind.
float Ease(int kind, float t);
float EaseOutBounce(float t);
// The CSS-style timing curve; x1 and x2 are clamped to 0..1, y1 and y2 may overshoot.
float SolveCubicBezier(float x1, float y1, float x2, float y2, float t);

// ---- Colour blending ---------------------------------------------------------------------

enum ColorSpace : int {
    Srgb = 0,       // components as stored
    LinearRgb = 1,  // sRGB curve removed
    OkLab = 2,      // perceptual
};

// Alpha passes through unchanged.
ImVec4 ColorToSpace(const ImVec4& color, int space);
ImVec4 ColorFromSpace(const ImVec4& color, int space);
// A transparent end takes the other end's colour first, so fades never pass through black.
ImVec4 LerpColor(const ImVec4& from, const ImVec4& to, float t, int space);

// ---- Tween store -------------------------------------------------------------------------

struct TweenStyle {
    float Duration = 0.2f;  // seconds
    int Ease = CubicOut;
    float Delay = 0;        // seconds; only when a tween starts from rest
    bool Unscaled = false;  // raw frame time and own duration: no time/duration scale, no reduced motion
    bool HasFrom = false;   // a new slot starts at From instead of at the target
    float From[4] = {0, 0, 0, 0};
    int32_t KeepDuration = 0;  // non-zero: a retarget in flight keeps the full duration
    float Bezier[4] = {0.25f, 0.1f, 0.25f, 1.0f};
    int Steps = 4;

    float Evaluate(float t) const;
};

struct SpringStyle {
    float Stiffness = 170;
    float Damping = 26;
    float Mass = 1;  // below 0.0001 counts as 0.0001
    float RestThreshold = 0.01f;
    bool Unscaled = false;
    bool HasFrom = false;
    float From = 0;
};

struct MotionSettings {
    float DurationScale = 1.0f;
    float TimeScale = 1.0f;
    bool ReducedMotion = false;
    float HoverInDuration = 0.08f;
    float RestDuration = 0.16f;
    float PressDuration = 0.05f;
    float WindowOpenDuration = 0.12f;
    float WindowCloseDuration = 0.10f;
    float PopupSlideDistance = 4.0f;
    float ScrollDuration = 0.12f;
    float TabSlideDuration = 0.16f;
    float ToggleDuration = 0.12f;
    float DimFadeDuration = 0.15f;
    float NavCursorDuration = 0.10f;
    float PressScale = 0.96f;
    bool SmoothScrollHere = false;
    float DragFriction = 3.5f;
    float OverscrollReturnTime = 0.3f;
    float OverscrollResistance = 0.55f;
    bool AnimateColors = true;
    bool AnimateWindows = true;
    bool AnimateScrolling = true;
    bool AnimateToggles = true;
    bool AnimateNavCursor = true;
    bool DragScroll = true;
    bool DragScrollWithMouse = false;
    bool FollowSystemMotion = false;
    int SystemMotionOverride = -1;
    int DisablePowerCheck = 0;
    bool AdaptiveQuality = true;
    int AdaptiveMinLevel = 0;
    float FrameBudget = 0.02f;
    float ReportedFrameTime = -1;
    int PowerOverride = -1;
};

// The settings, the tween store and the window motions belong to the current UI context: made
// with its first use, freed with the context, never shared with another context. Without a
// context the motions rest at their targets. The settings need a current context.
MotionSettings& GetMotionSettings();

float Animate(ImGuiID id, float target, const TweenStyle& style);
// Toward 1 or 0, clamped to 0..1; essential: half duration under reduced motion.
float AnimateVisibility(ImGuiID id, bool visible, const TweenStyle& style);
ImVec2 AnimateVec2(ImGuiID id, const ImVec2& target, const TweenStyle& style);
ImVec4 AnimateVec4(ImGuiID id, const ImVec4& target, const TweenStyle& style);
// duration already scaled by the caller; a colour back at start owns no slot.
ImVec4 AnimateColor(ImGuiID id, const ImVec4& target, const ImVec4& start, float duration);
// For values that rest at initial: back at rest the slot is freed.
float AnimateTransient(ImGuiID id, float target, float initial, float duration, int ease);
float AnimateSpring(ImGuiID id, float target, const SpringStyle& style);
void ForgetAnimation(ImGuiID id);
// In [0, 1); freeze_when_reduced holds it at offset's fraction under reduced motion.
float LoopPhase(float period, float offset, bool freeze_when_reduced);
double GetAnimationTime();

float ScaledDuration(float duration, bool unscaled = false);
float ScaledDurationEssential(float duration, bool unscaled = false);
bool IsMotionReduced();

void RequestRedraw();
bool WantsRedraw();  // a motion asked for another frame during the previous frame

// The per-frame upkeep, run as the last step of the library's NewFrame.
void AnimationNewFrame();
// The frame time the upkeep takes instead of the library's delta time; below 0 for none.
void SetAnimationFrameTime(float seconds);

// Kept for hosts that want them; nothing in this system reads them.
int AdaptiveLevel();
bool IsOnBattery();
double FrameWallStart();

// Deferred calls: posted from any thread, run on the UI thread by FlushDeferred.
void PostDeferred(std::function<void()> call);
void FlushDeferred();

// How many slots of the store are live (tests and diagnostics).
int LiveAnimationSlots();

// ---- Motion of the library's windows and widgets -------------------------------------------

// Key seeds: four characters read as one big-endian number.
constexpr ImU32 kSeedColor = 0x4D4F5456;     // MOTV
constexpr ImU32 kSeedPress = 0x50525353;     // PRSS
constexpr ImU32 kSeedCheck = 0x43484B4D;     // CHKM
constexpr ImU32 kSeedRadio = 0x52444F54;     // RDOT
constexpr ImU32 kSeedNav = 0x4E415647;       // NAVG
constexpr ImU32 kSeedOverline = 0x544F564C;  // TOVL
ImGuiID MotionKey(ImGuiID id, ImU32 seed);

ImVec4 AnimateWidgetColor(ImGuiID id, const ImVec4& target, const ImVec4& rest);
ImU32 GetColorU32Animated(ImGuiID id, int color_index, int rest_index, float alpha = 1.0f);
ImU32 GetColorAnimated(ImGuiID id, const ImVec4& color, const ImVec4& rest);
float AnimateToggle(ImGuiID id, bool value, float duration, ImU32 seed);
void RenderCheckMarkPartial(ImDrawList* draw_list, ImVec2 pos, ImU32 color, float size,
                            float fraction);
void ApplyWindowAppear(ImGuiWindow* window, float alpha, float offset);

// Ghosts of windows that closed this frame or shortly before fade out over everything, after
// the dim a closed modal leaves behind. Run at the end of Render by the installed hooks.
void RenderWindowGhosts();
// Lets go of the window being drag-scrolled: no velocity, no overscroll, idle.
void StopDragScroll();

// Installs on a context: the tween store's upkeep at the end of NewFrame; wheel glides, drag
// scrolling and the modal dim fade around NewFrame; the navigation highlight glide, the window
// appear fades (popups and tooltips slide down) at the start of Render; closing ghosts and the
// dim after a modal at its end.
void InstallMotionHooks(ImGuiContext* context);

// The stock widgets with eased colours, press scale and drawn check marks.
bool Button(const char* label, const ImVec2& size = ImVec2(0, 0));
bool Checkbox(const char* label, bool* value);
bool RadioButton(const char* label, bool active);
bool Selectable(const char* label, bool selected = false, int flags = 0,
                const ImVec2& size = ImVec2(0, 0));
// The combo box frame and arrow ease their colours; EndCombo is the library's.
bool BeginCombo(const char* label, const char* preview, int flags = 0);
bool Combo(const char* label, int* current, const char* const items[], int count,
           int popup_max_height_in_items = -1);

// The selected tab's overline, recorded by a tab bar and drawn as it ends, sliding between tabs.
// Nothing here draws tab bars through the library, so nothing records one yet.
struct PendingOverline {
    bool Pending = false;
    ImVec4 Rect;  // x0, y0, x1, y1
    ImU32 Color = 0;
    ImVec4 Clip;
};
void RenderTabOverline(ImDrawList* draw_list, ImGuiID tab_bar_id, PendingOverline& overline,
                       float thickness);

}  // namespace Tessel
