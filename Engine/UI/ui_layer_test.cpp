// The UI layer over a stand-in device (no drawing) and a window without a native handle.
#include "Engine/UI/ui_layer.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include "Engine/Platform/window.h"
#include "Engine/Render/test_device.h"
#include "Engine/UI/imgui_compat.h"
#include "Engine/UI/Widgets/notifications.h"
#include "Engine/UI/ui_fonts.h"

namespace eng {
namespace {

namespace stdfs = std::filesystem;

void style_for_tests(ImGuiStyle& style) {
    style.WindowPadding = ImVec2(10, 10);
    style.Alpha = 0.9f;
}

class TempFolder {
public:
    TempFolder() {
        static int n = 0;
        path = stdfs::temp_directory_path() /
               ("ui_layer_test_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
        stdfs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        stdfs::remove_all(path, ec);
    }
    // The system font file under the table's relative name.
    bool add(const char* relative) {
        stdfs::path from = system_font_folder() / relative;
        if (!stdfs::exists(from)) return false;
        stdfs::create_directories((path / relative).parent_path());
        stdfs::create_symlink(from, path / relative);
        return true;
    }
    stdfs::path path;
};

// Fonts learn their names when the atlas is built.
std::string name_of(const ImFont* font) {
    if (!ImGui::GetIO().Fonts->IsBuilt()) ImGui::GetIO().Fonts->Build();
    return font ? font->GetDebugName() : "(null)";
}

class UiLayerTest : public ::testing::Test {
protected:
    // An empty font folder keeps the atlas small: every font is the built-in one.
    bool start(const stdfs::path& folder) {
        ui.font_folder = folder;
        return ui.init(window, device, style_for_tests);
    }
    void frame(float scale) {
        ui.begin_frame(scale);
        ui.end_frame();
    }

    TempFolder empty;
    Window window;  // never created: no native handle
    test::RecordingDevice device;
    UiLayer ui;
};

TEST_F(UiLayerTest, ScaleIsClampedAndRoundedAndRebuildsTheStyleOnlyWhenItChanges) {
    ASSERT_TRUE(start(empty.path));
    EXPECT_EQ(ui.scale, 0.0f);
    frame(1.0f);  // the first frame always builds the style
    EXPECT_EQ(ui.scale, 1.0f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, 10);
    ImGui::GetStyle().Alpha = 0.5f;  // survives while the style is not rebuilt

    frame(1.01f);
    EXPECT_EQ(ui.scale, 1.0f);
    EXPECT_EQ(ImGui::GetStyle().Alpha, 0.5f);

    frame(1.02f);
    EXPECT_FLOAT_EQ(ui.scale, 1.025f);
    EXPECT_EQ(ImGui::GetStyle().Alpha, 0.9f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, std::floor(10 * 1.025f));

    frame(2.0f);
    frame(1.0f);  // from a fresh style: no compounding
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, 10);

    frame(0.2f);
    EXPECT_EQ(ui.scale, 0.5f);
    frame(9.0f);
    EXPECT_EQ(ui.scale, 4.0f);
    EXPECT_EQ(device.ui_renders, 7);
}

TEST_F(UiLayerTest, FontsAreRasterisedAgainWhenTheirPixelSizeChanges) {
    TempFolder folder;
    if (!folder.add(ui_font_files()[kFontRegular].first)) GTEST_SKIP() << "no DejaVu fonts";
    ASSERT_TRUE(start(folder.path));
    frame(1.0f);
    EXPECT_EQ(ui.regular()->FontSize, 16);
    EXPECT_EQ(device.ui_inits, 1);
    frame(1.025f);  // still 16 px: the atlas stays
    EXPECT_EQ(device.ui_inits, 1);
    frame(2.0f);
    EXPECT_EQ(ui.regular()->FontSize, 32);
    EXPECT_EQ(ImGui::GetIO().FontDefault, ui.regular());
    // The device made its UI objects anew for the new atlas.
    EXPECT_EQ(device.ui_shutdowns, 1);
    EXPECT_EQ(device.ui_inits, 2);
    EXPECT_EQ(ImGui::GetIO().FontGlobalScale, 1.0f);
}

TEST_F(UiLayerTest, FontFallBacks) {
    const UiFontFile* table = ui_font_files();
    {
        // No files at all: all eight are the library's built-in font.
        ASSERT_TRUE(start(empty.path));
        for (ImFont* f : ui.fonts) EXPECT_EQ(f, ui.regular());
        EXPECT_NE(name_of(ui.regular()).find("ProggyClean"), std::string::npos);
        ui.shutdown();
    }
    {
        // Only the regular face: dazudad finds it as its second file; everything else falls
        // back along the chain to regular (korean through dazudad_bold and semibold).
        TempFolder folder;
        if (!folder.add(table[kFontRegular].first)) GTEST_SKIP() << "no DejaVu fonts";
        ASSERT_TRUE(start(folder.path));
        EXPECT_EQ(ui.semibold(), ui.regular());
        EXPECT_EQ(ui.display(), ui.regular());
        EXPECT_EQ(ui.mono(), ui.regular());
        EXPECT_EQ(ui.heavy(), ui.regular());
        EXPECT_NE(ui.dazudad(), ui.regular());
        EXPECT_EQ(name_of(ui.dazudad()), "DejaVuSans.ttf, 16px");
        EXPECT_EQ(ui.dazudad_bold(), ui.regular());
        EXPECT_EQ(ui.korean(), ui.regular());
        ui.shutdown();
    }
    {
        // Regular and bold: semibold, heavy, display (no condensed face), dazudad_bold (its
        // second file) and korean all resolve to bold faces.
        TempFolder folder;
        ASSERT_TRUE(folder.add(table[kFontRegular].first));
        ASSERT_TRUE(folder.add(table[kFontSemibold].first));
        ASSERT_TRUE(start(folder.path));
        EXPECT_EQ(name_of(ui.semibold()), "DejaVuSans-Bold.ttf, 16px");
        EXPECT_EQ(ui.display(), ui.semibold());
        EXPECT_EQ(name_of(ui.heavy()), "DejaVuSans-Bold.ttf, 16px");
        EXPECT_EQ(name_of(ui.dazudad_bold()), "DejaVuSans-Bold.ttf, 16px");
        EXPECT_EQ(ui.korean(), ui.dazudad_bold());
        EXPECT_EQ(ui.mono(), ui.regular());
    }
}

TEST_F(UiLayerTest, KoreanFontCarriesHangul) {
    TempFolder folder;
    const UiFontFile& korean = ui_font_files()[kFontKorean];
    if (!folder.add(korean.first)) GTEST_SKIP() << "no Nanum fonts";
    ASSERT_TRUE(start(folder.path));
    frame(1.0f);
    EXPECT_EQ(name_of(ui.korean()), "NanumGothicBold.ttf, 16px");
    EXPECT_NE(ui.korean()->FindGlyphNoFallback(0xD55C), nullptr);  // 한
    EXPECT_NE(ui.korean()->FindGlyphNoFallback('A'), nullptr);
}

TEST_F(UiLayerTest, RegularAndClassicFacesDrawHangul) {
    TempFolder folder;
    const UiFontFile* files = ui_font_files();
    if (!folder.add(files[kFontKorean].first)) GTEST_SKIP() << "no Nanum fonts";
    ASSERT_TRUE(folder.add(files[kFontRegular].first));
    // Where installed; else the classic faces take the regular file.
    folder.add(files[kFontDazudad].first);
    folder.add(files[kFontDazudadBold].first);
    ASSERT_TRUE(start(folder.path));
    frame(1.0f);
    for (ImFont* face : {ui.regular(), ui.dazudad(), ui.dazudad_bold()}) {
        EXPECT_NE(face->FindGlyphNoFallback(0xD55C), nullptr);  // 한
        EXPECT_NE(face->FindGlyphNoFallback(0x3131), nullptr);  // ㄱ
        EXPECT_NE(face->FindGlyphNoFallback('A'), nullptr);
    }
    EXPECT_EQ(name_of(ui.regular()), "DejaVuSans.ttf, 16px");
}

TEST_F(UiLayerTest, TopMarginMovesTheWorkAreaForOneFrame) {
    ASSERT_TRUE(start(empty.path));
    for (auto [margin, top, height] : {std::tuple{80.0f, 80.0f, 520.0f},
                                       std::tuple{400.0f, 300.0f, 300.0f},
                                       std::tuple{0.0f, 0.0f, 600.0f}}) {
        ui.top_margin = margin;
        frame(1.0f);
        const ImGuiViewport* v = ImGui::GetMainViewport();
        EXPECT_EQ(v->WorkPos.y, top) << margin;
        EXPECT_EQ(v->WorkSize.y, height) << margin;
    }
}

TEST_F(UiLayerTest, SyntheticPointerHovers) {
    ASSERT_TRUE(start(empty.path));
    auto hovered_frame = [&] {
        ui.begin_frame(1.0f);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(200, 200));
        ImGui::Begin("probe");
        bool hovered = ImGui::IsWindowHovered();
        ImGui::End();
        ui.end_frame();
        return hovered;
    };
    hovered_frame();
    EXPECT_FALSE(hovered_frame());
    EXPECT_FALSE(ImGui::IsMousePosValid());
    ui.synthetic_pointer[0] = 100;
    ui.synthetic_pointer[1] = 50;
    hovered_frame();
    EXPECT_TRUE(hovered_frame());
    EXPECT_EQ(ImGui::GetIO().MousePos.x, 100);
}

// A notice lies over every window: one opened after it, and one the player clicks (which the
// library brings to the front at the end of that frame).
TEST_F(UiLayerTest, NoticesAreDrawnInFrontOfEveryWindow) {
    ASSERT_TRUE(start(empty.path));
    ui.test_input_on = true;
    Tessel::ClearNotifications();
    const int id = Tessel::Notify(0, 0, "Bought AK-74 for good.");
    frame(1.0f);
    frame(1.0f);
    const std::string notice = "##notify_" + std::to_string(id);
    const ImGuiWindow* const shown = ImGui::FindWindowByName(notice.c_str());
    ASSERT_NE(shown, nullptr);
    // The click lands on the window, beside the notice.
    ASSERT_GT(shown->Pos.x, 20);
    // Where the window's draw list comes in the frame's drawing; -1 when it does not.
    auto drawn_at = [](const char* name) {
        const ImDrawData* data = ImGui::GetDrawData();
        const ImGuiWindow* w = ImGui::FindWindowByName(name);
        for (int i = 0; data && w && i < data->CmdListsCount; ++i)
            if (data->CmdLists[i] == w->DrawList) return i;
        return -1;
    };
    for (const bool click : {false, true}) {
        SCOPED_TRACE(click ? "clicked" : "opened");
        ui.synthetic_pointer[0] = 10;
        ui.synthetic_pointer[1] = 590;
        if (click) ui.test_input.button(0, true);
        ui.begin_frame(1.0f);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin(click ? "FRIENDS" : "tabs");
        ImGui::End();
        ui.end_frame();
        if (click) ui.test_input.button(0, false);
        EXPECT_GT(drawn_at(notice.c_str()), drawn_at(click ? "FRIENDS" : "tabs"));
    }
    Tessel::ClearNotifications();
}

// The match's screens are foreground drawing; a window named to lie over them does, and so do
// the windows drawn after it (the notices), while the others stay under them.
TEST_F(UiLayerTest, AWindowCanLieOverTheForegroundDrawing) {
    ASSERT_TRUE(start(empty.path));
    Tessel::ClearNotifications();
    const std::string notice = "##notify_" + std::to_string(Tessel::Notify(0, 0, "Kicked."));
    auto frame_with = [&](bool lift) {
        ui.begin_frame(1.0f);
        ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(800, 600), 0xff0000ff);
        for (const char* name : {"page", "Staff"}) {
            ImGui::SetNextWindowPos(ImVec2(100, 100));
            ImGui::SetNextWindowSize(ImVec2(300, 300));
            ImGui::Begin(name);
            if (lift && std::string(name) == "Staff") ui.foreground_under = imgui_compat::current_window_name();
            ImGui::End();
        }
        ui.end_frame();
    };
    auto drawn_at = [](const ImDrawList* list) {
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; data && list && i < data->CmdListsCount; ++i)
            if (data->CmdLists[i] == list) return i;
        return -1;
    };
    auto window_list = [](const std::string& name) {
        const ImGuiWindow* w = ImGui::FindWindowByName(name.c_str());
        return w ? w->DrawList : nullptr;
    };
    for (const bool lift : {false, true}) {
        SCOPED_TRACE(lift ? "lifted" : "plain");
        frame_with(lift);
        frame_with(lift);
        const int foreground = drawn_at(ImGui::GetForegroundDrawList());
        ASSERT_GE(foreground, 0);
        EXPECT_LT(drawn_at(window_list("page")), foreground);
        EXPECT_EQ(drawn_at(window_list("Staff")) > foreground, lift);
        EXPECT_EQ(drawn_at(window_list(notice)) > foreground, lift);
        EXPECT_TRUE(ui.foreground_under.empty());  // asked again each frame
    }
    Tessel::ClearNotifications();
}

// A tour's clicks and keys: what the library sees frame by frame.
TEST_F(UiLayerTest, TestInputLandsAPressAndItsReleaseInTwoFrames) {
    ASSERT_TRUE(start(empty.path));
    ui.test_input_on = true;
    ui.synthetic_pointer[0] = 50;
    ui.synthetic_pointer[1] = 50;
    struct Seen {
        bool down, clicked, released, ctrl, z_pressed;
    };
    const int z = imgui_compat::letter_key_index('Z');
    auto frame = [&] {
        ui.begin_frame(1.0f);
        const Seen seen{ImGui::IsMouseDown(0), ImGui::IsMouseClicked(0), ImGui::IsMouseReleased(0),
                        ImGui::GetIO().KeyCtrl, imgui_compat::ctrl_letter_pressed('Z')};
        ui.end_frame();
        return seen;
    };
    frame();
    // Asked in one frame, the press and the release are seen in two.
    ui.test_input.button(0, true);
    ui.test_input.button(0, false);
    Seen a = frame();
    EXPECT_TRUE(a.down && a.clicked);
    Seen b = frame();
    EXPECT_TRUE(!b.down && b.released);
    EXPECT_EQ(ui.test_input.pending(), 0u);
    // Ctrl and Z down together make the chord; the state holds until let go.
    ui.test_input.ctrl(true);
    ui.test_input.key(z, true);
    Seen c = frame();
    EXPECT_TRUE(c.ctrl && c.z_pressed);
    Seen d = frame();
    EXPECT_TRUE(d.ctrl && !d.z_pressed && ImGui::GetIO().KeysDown[z]);
    ui.test_input.key(z, false);
    ui.test_input.ctrl(false);
    Seen e = frame();
    EXPECT_FALSE(e.ctrl);
    EXPECT_FALSE(ImGui::GetIO().KeysDown[z]);
    // A button held when the tour lets go of everything is up at the next frame.
    ui.test_input.button(0, true);
    frame();
    ui.test_input.release_all();
    EXPECT_FALSE(frame().down);
}

TEST_F(UiLayerTest, ShutdownUndoesOnlyACompletedInit) {
    ui.shutdown();  // never started
    EXPECT_EQ(device.ui_shutdowns, 0);
    device.ui_ok = false;
    EXPECT_FALSE(start(empty.path));  // the device's UI back end refused
    EXPECT_EQ(ui.started, 0);
    ui.shutdown();
    EXPECT_EQ(device.ui_shutdowns, 0);
    device.ui_ok = true;
    ASSERT_TRUE(start(empty.path));
    ui.shutdown();
    ui.shutdown();
    EXPECT_EQ(device.ui_shutdowns, 1);
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

// The pointer's source follows the last pointer event: touch-made mouse events and fingers are
// touch, the mouse's own events are mouse, other events leave it.
TEST(PointerSource, FollowsTheLastPointerEvent) {
    imgui_compat::InputQueue keys;
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    struct Row {
        uint32_t type;
        uint32_t which;
        bool touch;
    };
    const Row rows[] = {
        {SDL_MOUSEMOTION, 0, false},        {SDL_MOUSEMOTION, SDL_TOUCH_MOUSEID, true},
        {SDL_KEYUP, 0, true},               {SDL_MOUSEWHEEL, 0, false},
        {SDL_FINGERDOWN, 0, true},          {SDL_MOUSEWHEEL, SDL_TOUCH_MOUSEID, true},
        {SDL_MOUSEMOTION, 3, false},
    };
    for (const Row& row : rows) {
        SDL_Event e{};
        e.type = row.type;
        if (row.type == SDL_MOUSEMOTION) e.motion.which = row.which;
        if (row.type == SDL_MOUSEWHEEL) e.wheel.which = row.which;
        imgui_compat::platform_event(e, keys);
        EXPECT_EQ(imgui_compat::pointer_touch(), row.touch) << "event " << row.type;
    }
    ImGui::DestroyContext(context);
}

// Key and button changes reach the library one per key per frame: a tap or click shorter than a
// frame is still seen down for a frame, the order of changes holds, and repeats ride along with
// their key. Text keeps its place among them: it rides with the key that typed it (which needs no
// frame a change), and waits behind a key that typed none; a click takes frames of its own.
TEST(InputQueue, HandsEachKeyOneChangeAFrame) {
    using Change = imgui_compat::InputQueue::Change;
    constexpr int32_t kBack = SDL_SCANCODE_BACKSPACE, kA = SDL_SCANCODE_A, kShift = SDL_SCANCODE_LSHIFT;
    constexpr int32_t kEnter = SDL_SCANCODE_RETURN, kS = SDL_SCANCODE_S, kText = imgui_compat::InputQueue::kText;
    struct Row {
        const char* what;
        std::vector<Change> pushed;
        std::vector<std::vector<Change>> frames;
    };
    const Change back_down{kBack, true, 0, {}}, back_up{kBack, false, 0, {}};
    const Change a_down{kA, true, KMOD_LSHIFT, {}}, a_up{kA, false, KMOD_LSHIFT, {}};
    const Change shift_down{kShift, true, KMOD_LSHIFT, {}}, shift_up{kShift, false, 0, {}};
    const Change enter_down{kEnter, true, 0, {}}, enter_up{kEnter, false, 0, {}};
    const Change s_down{kS, true, 0, {}}, s_up{kS, false, 0, {}}, s_text{kText, false, 0, "s"};
    const Change a_text{kText, false, 0, "A"}, hangul{kText, false, 0, "\xed\x95\x9c"};
    constexpr int32_t kLeft = imgui_compat::InputQueue::kButton;
    const Change left_down{kLeft, true, 0, {}, 10, 20}, left_up{kLeft, false, 0, {}, 10, 20};
    const Row rows[] = {
        {"a tap within one frame", {back_down, back_up}, {{back_down}, {back_up}, {}}},
        {"two taps", {back_down, back_up, back_down, back_up},
         {{back_down}, {back_up}, {back_down}, {back_up}}},
        {"a capital typed quickly keeps its order and shift",
         {shift_down, a_down, a_up, shift_up}, {{shift_down, a_down}, {a_up, shift_up}}},
        {"a held key's repeats", {back_down, back_down, back_down, back_up}, {{back_down, back_down, back_down}, {back_up}}},
        {"a later key waits behind an earlier one", {back_down, back_up, a_down}, {{back_down}, {back_up, a_down}}},
        {"a capital's text with its key and shift", {shift_down, a_down, a_text, a_up, shift_up},
         {{shift_down, a_down, a_text, a_up}, {shift_up}}},
        {"letters typed faster than frames", {s_down, s_text, s_up, s_down, s_text, s_up, back_down, back_up},
         {{s_down, s_text, s_up, s_down, s_text, s_up, back_down}, {back_up}}},
        {"text typed after Enter waits for the frame after it", {enter_down, s_down, s_text, s_up, enter_up},
         {{enter_down, s_down}, {s_text, s_up, enter_up}}},
        {"text after BackSpace, though BackSpace was let go", {back_down, back_up, s_down, s_text},
         {{back_down}, {back_up, s_down, s_text}}},
        {"an input method's text without keys", {hangul, hangul}, {{hangul, hangul}}},
        {"a click within one frame", {left_down, left_up}, {{left_down}, {left_up}}},
        {"a click between two letters has frames of its own",
         {s_down, s_text, s_up, left_down, left_up, s_down, s_text, s_up},
         {{s_down, s_text, s_up}, {left_down}, {left_up}, {s_down, s_text, s_up}}},
    };
    for (const Row& row : rows) {
        imgui_compat::InputQueue q;
        for (const Change& c : row.pushed) q.push(c);
        for (size_t f = 0; f < row.frames.size(); ++f) {
            std::vector<Change> got = q.take_frame();
            ASSERT_EQ(got.size(), row.frames[f].size()) << row.what << ", frame " << f;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].key, row.frames[f][i].key) << row.what << ", frame " << f;
                EXPECT_EQ(got[i].down, row.frames[f][i].down) << row.what << ", frame " << f;
                EXPECT_EQ(got[i].mods, row.frames[f][i].mods) << row.what << ", frame " << f;
                EXPECT_EQ(got[i].text, row.frames[f][i].text) << row.what << ", frame " << f;
            }
        }
        EXPECT_EQ(q.pending(), 0u) << row.what;
    }
}

// Frames that stall (a minimised window) while keys go on: the queue stays bounded and ends
// with each key's last state; losing the keyboard forgets what is queued.
TEST(InputQueue, StaysBoundedAndEndsInTheKeysLastState) {
    imgui_compat::InputQueue q;
    for (int i = 0; i < 10000; ++i) {
        q.push({SDL_SCANCODE_A + i % 3, i % 2 == 0, 0, {}});
        q.push({imgui_compat::InputQueue::kText, false, 0, "a"});
    }
    EXPECT_LE(q.pending(), imgui_compat::InputQueue::kMaxPending);
    bool down[3] = {};
    for (int f = 0; f < 1000 && q.pending() > 0; ++f) {
        for (const auto& c : q.take_frame()) {
            if (c.key != imgui_compat::InputQueue::kText) down[c.key - SDL_SCANCODE_A] = c.down;
        }
    }
    // The last change of key k was push i = 9999 - ((9999 - k) % 3).
    for (int k = 0; k < 3; ++k) {
        int last = 9999 - ((9999 - k) % 3);
        EXPECT_EQ(down[k], last % 2 == 0) << "key " << k;
    }
    q.push({SDL_SCANCODE_A, true, 0, {}});
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    ImGuiContext* context = ImGui::CreateContext();
    imgui_compat::platform_event(lost, q);
    ImGui::DestroyContext(context);
    EXPECT_EQ(q.pending(), 0u);
}

// A menu of three buttons driven by a pad set by the test (no device): what each frame focused,
// and how often each button fired.
class PadMenuTest : public UiLayerTest {
protected:
    static constexpr uint32_t kUp = 0x1, kDown = 0x2, kA = 0x1000, kB = 0x2000, kX = 0x4000;

    void SetUp() override {
        ASSERT_TRUE(start(empty.path));
        ui.pad = PadState{};
        for (int i = 0; i < 3; ++i) menu_frame();
    }
    // One frame with these pad buttons held.
    void menu_frame(uint32_t buttons = 0) {
        if (ui.pad) ui.pad->buttons = buttons;
        ui.begin_frame(1.0f);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 300));
        ImGui::Begin("menu");
        focused = -1;
        for (int i = 0; i < 3; ++i) {
            ImGui::SetCursorPos(ImVec2(20, 40 + 60.0f * float(i)));
            if (ImGui::Button(names[i], ImVec2(200, 40))) ++fired[i];
            if (ImGui::IsItemFocused()) focused = i;
        }
        if (ImGui::IsMouseDown(ImGuiMouseButton_Right)) ++right_held;
        ImGui::End();
        ui.end_frame();
    }
    // Pressed for one frame, then let go for one.
    void tap(uint32_t buttons) {
        menu_frame(buttons);
        menu_frame(0);
    }

    const char* names[3] = {"One", "Two", "Three"};
    int fired[3] = {};
    int focused = -1;
    int right_held = 0;
};

TEST_F(PadMenuTest, DpadMovesTheFocusAndAActivatesIt) {
    EXPECT_TRUE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableGamepad);
    EXPECT_TRUE(ImGui::GetIO().BackendFlags & ImGuiBackendFlags_HasGamepad);
    EXPECT_EQ(focused, 0);  // the window's first item
    const std::pair<uint32_t, int> steps[] = {{kDown, 1}, {kDown, 2}, {kDown, 2}, {kUp, 1}};
    for (auto [button, want] : steps) {
        tap(button);
        EXPECT_EQ(focused, want) << button;
    }
    tap(kA);
    EXPECT_EQ(fired[0], 0);
    EXPECT_EQ(fired[1], 1);
    EXPECT_EQ(fired[2], 0);
    // Held, A fires once.
    for (int i = 0; i < 5; ++i) menu_frame(kA);
    menu_frame(0);
    EXPECT_EQ(fired[1], 2);
    EXPECT_FALSE(ImGui::IsMouseDown(ImGuiMouseButton_Left));  // never the pointer's button here

    // The right stick's scrolling reaches the library for its frame only.
    ui.pad_wheel = 1.5f;
    ui.begin_frame(1.0f);
    EXPECT_FLOAT_EQ(ImGui::GetIO().MouseWheel, 1.5f);
    ui.end_frame();
    ui.pad_wheel = 0;
    ui.begin_frame(1.0f);
    EXPECT_FLOAT_EQ(ImGui::GetIO().MouseWheel, 0.0f);
    ui.end_frame();
}

TEST_F(PadMenuTest, AClicksWhereThePointerIsOnceThePointerMovedLast) {
    tap(kDown);
    ASSERT_EQ(focused, 1);
    // The pad's stick moves the pointer onto the third button: A now clicks there, not on the
    // highlighted item.
    for (float y : {150.0f, 170.0f, 180.0f}) {
        ui.synthetic_pointer[0] = 100;
        ui.synthetic_pointer[1] = y;
        menu_frame();
    }
    tap(kA);
    EXPECT_EQ(fired[2], 1);
    EXPECT_EQ(fired[1], 0);
    EXPECT_FALSE(ImGui::IsMouseDown(ImGuiMouseButton_Left));  // let go with A
    menu_frame();
    EXPECT_EQ(fired[2], 1);

    // X holds the right button while held.
    menu_frame(kX);
    menu_frame(kX);
    menu_frame(0);
    EXPECT_EQ(right_held, 2);
    EXPECT_FALSE(ImGui::IsMouseDown(ImGuiMouseButton_Right));

    // Navigating again hands A back to the highlight.
    tap(kUp);
    ASSERT_EQ(focused, 1);
    tap(kA);
    EXPECT_EQ(fired[1], 1);
    EXPECT_EQ(fired[2], 1);
}

TEST_F(PadMenuTest, NoPadNoNavigation) {
    tap(kDown);
    const int before = focused;
    // A pad that stops driving the menus while A and X are held lets them go.
    menu_frame(kA | kX);
    ui.pad.reset();
    menu_frame();
    EXPECT_FALSE(ImGui::IsMouseDown(ImGuiMouseButton_Left));
    EXPECT_FALSE(ImGui::IsMouseDown(ImGuiMouseButton_Right));
    EXPECT_FALSE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableGamepad);
    EXPECT_FALSE(ImGui::GetIO().BackendFlags & ImGuiBackendFlags_HasGamepad);
    for (float v : ImGui::GetIO().NavInputs) EXPECT_EQ(v, 0.0f);
    const int fired_before[3] = {fired[0], fired[1], fired[2]};
    tap(kDown);
    tap(kA);
    tap(kB);
    EXPECT_EQ(focused, before);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fired[i], fired_before[i]) << names[i];
}

}  // namespace
}  // namespace eng
